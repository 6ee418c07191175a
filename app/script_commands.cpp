#include "app/script_commands.h"

#include <array>

namespace rhymes {
namespace {

constexpr std::array kCommands = {
    ScriptCommandInfo{"wait", "S", "let S seconds of game time pass"},
    ScriptCommandInfo{"tap", "X Y", "finger 0 down in one frame, up in the next"},
    ScriptCommandInfo{"press", "X Y", "finger 0 down (held until release)"},
    ScriptCommandInfo{"move", "X Y", "move the held finger"},
    ScriptCommandInfo{"release", "", "lift the held finger"},
    ScriptCommandInfo{"drag", "X1 Y1 X2 Y2 S", "down, moves over S seconds (one per frame), up"},
    ScriptCommandInfo{"pinch", "X Y FROM TO S", "two fingers centred on X Y, FROM to TO apart (screen heights)"},
    ScriptCommandInfo{"tap-object", "NAME", "tap the screen centre of the active object of that name"},
    ScriptCommandInfo{"tap-tag", "TAG", "tap the screen centre of the active object with that tag"},
    ScriptCommandInfo{"key", "back", "the Back key for one frame"},
    ScriptCommandInfo{"hold", "back S", "the Back key held for S seconds"},
    ScriptCommandInfo{"screenshot", "FILE", "write a PNG of the screen as it is now"},
    ScriptCommandInfo{"dump", "FILE", "write the scene's objects and components as JSON"},
    ScriptCommandInfo{"seed", "N", "seed the random generator (a whole number)"},
    ScriptCommandInfo{"answer", "TEXT", "answer the oldest waiting native dialog with TEXT"},
    ScriptCommandInfo{"navigate", "ADDRESS", "follow a link to ADDRESS in the web view's page; its filter is asked first"},
    ScriptCommandInfo{"call", "OBJECT COMPONENT OP [ARG]",
                      "call a registered operation of a component on an active object; ARG is true/false, a number or text"},
    ScriptCommandInfo{"type", "TEXT", "type TEXT into the focused input field (tap-object the field first)"},
    ScriptCommandInfo{"quit", "", "end the run (exit code 0 unless an action failed)"},
};

}  // namespace

std::span<const ScriptCommandInfo> scriptCommands() { return kCommands; }

const ScriptCommandInfo* findScriptCommand(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

std::string scriptHelp() {
  std::string out;
  for (const auto& c : kCommands) {
    std::string head = "  " + std::string(c.name);
    if (!c.arguments.empty()) head += " " + std::string(c.arguments);
    head.resize(std::max<std::size_t>(head.size() + 1, 26), ' ');
    out += head + std::string(c.meaning) + "\n";
  }
  return out;
}

std::string scriptCommandTable() {
  std::string out = "| command | arguments | what it does |\n|---|---|---|\n";
  for (const auto& c : kCommands)
    out += "| `" + std::string(c.name) + "` | " + (c.arguments.empty() ? "" : "`" + std::string(c.arguments) + "`") +
           " | " + std::string(c.meaning) + " |\n";
  return out;
}

}  // namespace rhymes
