#pragma once
// Shows the lyric line that belongs to the song's position, five times a second, and starts
// the song again a second after each play-through ends. lineShown tells listeners (StoryCue)
// which line came up.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/notification.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace stage {
class AudioSource;
class Text;
}  // namespace stage

namespace rhymes {

// Cuts lyrics text into lines: line feeds end lines, a carriage return before one is dropped,
// and a final line feed starts no further line.
std::vector<std::string> splitLyricLines(const std::string& text);

class readTextFile : public stage::Component {
 public:
  static void describe(stage::Describe<readTextFile>& d);

  // Raised with the index of each line as it is first shown (0 = the first timed line), and
  // with -1 when a play-through starts.
  static inline stage::Notification<int> lineShown;

  std::string fileName;
  std::string filePath;
  std::vector<std::string> resultArray, timeArray, textArray;
  int indexCount = 0;
  bool fetchedFile = false;
  stage::Ref<stage::Text> lyricsText_NewText;
  std::string restText;  // shown for a blank line (a verse break); "" shows the blank
  double waitingTime = 0.2;
  stage::Ref<stage::AudioSource> myAudioSource;
  bool keepReading = true;

  void start() override;
  void PlayTheSongAndDisplayTheText();

  stage::Task startMethod();
  stage::Task readFile();
  stage::Task ShowTxt();

 private:
  void intializeObjects(const std::vector<std::string>& lines);
  void show(const std::string& line);
  stage::TaskHandle display_;
};

}  // namespace rhymes
