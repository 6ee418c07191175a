#pragma once
// Tells the rhyme's story while it is sung: when the lyrics show a line, sets animator
// parameters on named objects; when the song starts again, applies the reset list.
//
// Scene fields: "cues" and "reset", lists of {"line", "target", "parameter", "kind", "value"}
// with kind "trigger" (no value), "bool" (true/false) or "int". A reset entry's line is ignored.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/notification.h"

namespace rhymes {

class StoryCue : public stage::Component {
 public:
  enum class Kind { Trigger, Bool, Int };
  struct Cue {
    int line = 0;        // the lyric line's index (0 = the first timed line)
    std::string target;  // an object's name or path
    std::string parameter;
    Kind kind = Kind::Trigger;
    int value = 0;  // bool: 0 or 1
    bool warned = false;
  };

  static void describe(stage::Describe<StoryCue>& d);

  std::vector<Cue> cues;
  std::vector<Cue> reset;

  void onEnable() override;   // listens to readTextFile::lineShown
  void onDisable() override;  // stops listening
  void onDestroy() override;

  // Applies the cues of one line; -1 applies the reset list.
  void lineShown(int line);

 private:
  void apply(Cue& cue);
  stage::Notification<int>::Id subscription_ = 0;
};

}  // namespace rhymes
