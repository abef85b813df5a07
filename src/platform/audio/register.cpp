/*
 * Registers both audio component types and adds a content check that passes the content library's
 * directory to the sound file check.
 */
#include "platform/audio/register.h"

#include "platform/audio/audio.h"
#include "platform/audio/audio_clip.h"
#include "platform/engine/content.h"

namespace kelto {

void RegisterAudioTypes() {
  (void)AudioSource::StaticType();
  (void)AudioListener::StaticType();
  AddContentCheck("audio", [](const ContentLibrary& library, std::vector<std::string>& errors) {
    ClipLibrary::CheckDirectory(library.Directory(), errors);
  });
}

}  // namespace kelto
