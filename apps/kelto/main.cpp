// kelto: the game client, the headless match runner and the level-data validator.
#include <cstdio>
#include <string_view>

#include "apps/kelto/play.h"

namespace kelto {
// Declared here rather than through a header, so the signatures must stay in step with the
// definitions. The result becomes the exit status of the process.
int RunMatch(int argc, char** argv);
int RunValidate(int argc, char** argv);
}  // namespace kelto

namespace {

// A raw string, so line breaks and indentation reach the terminal as typed. It is printed with
// fputs or as a %s argument, never as the format itself, so a percent sign in the text would be
// harmless. Options and defaults described here are repeated by hand from the commands' own code
// and need changing together with it.
constexpr const char* kHelp = R"(kelto — an online multiplayer survival shooter

Usage:
  kelto play [--level NAME|INDEX | --scene NAME] [--mobile] [--third-person]
             [--drive | --drive-car | --die] [--fullscreen] [--no-vsync] [--width W] [--height H]
             [--fps F] [--quality low|medium|high] [--screenshot PATH --frames N]
      Opens the game window at the main menu: create or pick a character, choose a level,
      and play single-player or online (matchmaking, or the lobby's rooms). --level starts
      that level offline at once, skipping the menu (--drive, --drive-car and --die start the
      first level when no --level is given); --scene NAME opens a plain scene instead. --quality
      sets the graphics quality (kept in the profile; F9 steps through the levels while
      playing; low by default). Keyboard and mouse, or the on-screen controls with --mobile;
      V switches between first and third person (--third-person starts behind the
      character); Escape opens the pause menu (resume, leave). --drive walks, crouches and
      fires by script on a fixed 60 fps clock, for screenshots; --drive-car gets into the
      car, drives, brakes and gets out the same way. F gets into a car the character looks at
      and out again; seated, W/S drive, A/D steer, Space brakes. --die kills the character
      after a second: the spectator camera films the body until it respawns at a spawner.
      --screenshot saves frame N and exits. Without a display it says so and exits 3; use
      `kelto match --headless` there.
  kelto match --headless [--offline | --server HOST:PORT] [--level NAME|INDEX]
              [--name NAME | --character NAME] [--seconds S] [--fast] [--fps F] [--seed N]
              [--probe-url URL] [--config FILE] [--json]
      Plays a level without a window: from the main menu, offline in a local room (the
      default) or online through matchmaking on a server. Connection and room events go to
      stderr as they happen; the room, level, players and run figures are printed at the end.
      Runs in real time unless --fast (simulated clock, as fast as the CPU allows; network
      deadlines still count real seconds). Exits 1 when it cannot connect, loses the server,
      never gets into a room or cannot load the level. --config FILE reads {"server",
      "probeUrl", "name"} from JSON; options on the command line win. The internet probe asks
      --probe-url (default: the room server's health address, http://127.0.0.1:5056/health).
      --character NAME plays as the saved character NAME, as the main menu would, creating
      it in the profile's roster first when there is none of that name; the roster is printed.
  kelto match --headless --scene NAME [--seconds S] [--fast] [--json]
      Steps any scene the same way.
  kelto validate [DIR]
      Checks every level-data file under DIR (default: the content directory) and prints
      each problem with its file and JSON path; exits 1 when it finds one.
  kelto --help | --version

Environment:
  KELTO_CONTENT    the content directory (default: the source tree's content/, else ./content)
  KELTO_HOME       the profile directory holding preferences and saves
                   (default: $XDG_DATA_HOME/kelto, else ~/.local/share/kelto)
  KELTO_LOG_LEVEL  info (default), warning or error: the lowest level printed on stderr
)";

}  // namespace

// Picks the subcommand from the first argument and returns its result as the exit status. Each
// subcommand gets the array shifted by one, so its argv[0] is its own name: for "kelto match
// --fast", argc 3 becomes 2 and RunMatch sees {"match", "--fast"}, reading options from index 1.
int main(int argc, char** argv) {
  // Without arguments the command is empty, matches none of the names below and ends at the usage
  // message.
  std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "play") return kelto::RunPlay(argc - 1, argv + 1);
  if (command == "match") return kelto::RunMatch(argc - 1, argv + 1);
  if (command == "validate") return kelto::RunValidate(argc - 1, argv + 1);
  if (command == "--version") {
    // KELTO_VERSION has to be a C string to suit the %s.
    std::printf("kelto %s\n", KELTO_VERSION);
    return 0;
  }
  // Applies only when help is the first argument; "kelto match --help" goes to RunMatch, which
  // prints its own text. Help that was asked for goes to stdout with status 0, so it can be piped.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // Both formats hold exactly one %s, filled by kHelp; a reworded message must keep it. The usage
  // goes to stderr here, leaving stdout empty for a script that reads it.
  std::fprintf(stderr,
               command.empty() ? "kelto: give a command\n\n%s" : "kelto: unknown command\n\n%s",
               kHelp);
  // The same status RunMatch gives for a wrong option, distinct from the 1 it returns for a failed
  // run.
  return 2;
}
