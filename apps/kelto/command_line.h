#pragma once
// A small option reader shared by the subcommands: "--name value", "--name=value" and flags.
// An option given more than once means its last value.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelto {

class CommandLine {
 public:
  CommandLine(int argc, char** argv, int first);

  // True when "--name" or "--name=..." is there (nothing is consumed).
  bool Has(std::string_view name) const;
  bool Flag(std::string_view name);                          // consumes every "--name"
  std::optional<std::string> Option(std::string_view name);  // consumes "--name v" / "--name=v"
  // Consumes a number option; reports a malformed value in Error() and returns the fallback.
  double Number(std::string_view name, double fallback);
  std::vector<std::string> Positionals();  // consumes what is left that is not an option
  // After every option is consumed: anything left is an unknown option.
  bool Finish(std::string_view command);
  const std::string& Error() const { return error; }

 private:
  std::vector<std::string> args;
  std::vector<bool> used;
  std::string error;
};

}  // namespace kelto
