#pragma once
// The automation script language's commands, one row each: the parser knows a command by its
// row, `rhymes --help` prints the rows and docs/scripts.md holds the same table (a test keeps
// it so).
#include <span>
#include <string>
#include <string_view>

namespace rhymes {

struct ScriptCommandInfo {
  std::string_view name;       // the first word of the line
  std::string_view arguments;  // as written after it
  std::string_view meaning;
};

// Every command, in the order of the help text.
std::span<const ScriptCommandInfo> scriptCommands();
// The row of a command, or nullptr.
const ScriptCommandInfo* findScriptCommand(std::string_view name);
// The commands as `--help` prints them, one line each.
std::string scriptHelp();
// The commands as a Markdown table (docs/scripts.md).
std::string scriptCommandTable();

}  // namespace rhymes
