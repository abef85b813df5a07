/*
 * Copies the arguments after the command and keeps a parallel array of marks for those already
 * consumed. Flag, Option and Number look arguments up by name and mark what they take, Positionals
 * takes the remaining plain words, and Finish rejects whatever is left. Callers therefore ask for
 * every option first and call Finish last. Problems are collected in one error string rather than
 * reported at once.
 */
#include "apps/kelto/command_line.h"

#include <cstdio>

#include "platform/engine/strings.h"

namespace kelto {

// RunMatch passes first = 1 to skip the command's own name: {"match", "--fast"} leaves args =
// {"--fast"}.
CommandLine::CommandLine(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) args.emplace_back(argv[i]);
  used.assign(args.size(), false);
}

// Sees only unconsumed arguments, so ask before Option or Number takes the same name, as RunMatch
// does for --fps.
bool CommandLine::Has(std::string_view name) const {
  std::string flag = Cat("--", name);
  // rfind with position 0 is a prefix test; the "=" keeps "--fps" from matching a longer name that
  // starts the same way.
  for (std::size_t i = 0; i < args.size(); ++i)
    if (!used[i] && (args[i] == flag || args[i].rfind(flag + "=", 0) == 0)) return true;
  return false;
}

// Matches the bare form only: "--json=1" stays unconsumed and Finish reports it.
bool CommandLine::Flag(std::string_view name) {
  bool found = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!used[i] && args[i] == Cat("--", name)) {
      used[i] = true;
      found = true;
    }
  }
  return found;
}

// Every occurrence is consumed; the last one counts, as a later option overrides an earlier
// one (a wrapper script's defaults, then what its user typed).
std::optional<std::string> CommandLine::Option(std::string_view name) {
  std::string flag = Cat("--", name);
  std::optional<std::string> value;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (used[i]) continue;
    if (args[i] == flag) {
      used[i] = true;
      // As the last argument the option has no value; the result is empty even if an earlier
      // occurrence had one, and error makes Finish fail.
      if (i + 1 >= args.size()) {
        error = Cat(flag, " needs a value");
        return std::nullopt;
      }
      // The next argument is the value whatever it looks like, so "--seconds -5" reads -5; marking
      // it keeps Positionals and Finish from seeing it again.
      used[i + 1] = true;
      value = args[i + 1];
      ++i;
    } else if (args[i].rfind(flag + "=", 0) == 0) {
      // "--name=" yields an empty string, which differs from the nullopt of an absent option.
      used[i] = true;
      value = args[i].substr(flag.size() + 1);
    }
  }
  return value;
}

// The fallback comes back for an absent option and for a malformed one alike; only error tells
// them apart, so check Finish before using the number.
double CommandLine::Number(std::string_view name, double fallback) {
  auto text = Option(name);
  if (!text) return fallback;
  auto value = ParseNumber<double>(*text);
  if (!value) {
    error = Cat("--", name, " expects a number, not \"", *text, "\"");
    return fallback;
  }
  return *value;
}

// Call after the options are read, or the "Ann" of "--name Ann" would be taken as a positional. A
// single dash does not make an option here.
std::vector<std::string> CommandLine::Positionals() {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (used[i] || args[i].rfind("--", 0) == 0) continue;
    used[i] = true;
    out.push_back(args[i]);
  }
  return out;
}

// An error from Option or Number takes precedence over leftovers, and of several leftovers the
// first is named.
bool CommandLine::Finish(std::string_view command) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (!used[i] && error.empty()) error = Cat("unknown option \"", args[i], "\" for ", command);
  if (error.empty()) return true;
  // A string_view need not end in a null, hence the explicit length.
  std::fprintf(stderr, "kelto %.*s: %s (see kelto --help)\n", int(command.size()), command.data(),
               error.c_str());
  return false;
}

}  // namespace kelto
