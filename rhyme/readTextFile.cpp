#include "rhyme/readTextFile.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/describe.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/ui/text.h"

namespace rhymes {

namespace {

// The text of a lyrics file as lines, without a byte-order mark.
std::vector<std::string> lyricLines(std::string_view text) {
  stage::infile::skipByteOrderMark(text);
  return splitLyricLines(std::string(text));
}

bool isHexadecimal(const std::string& field) {
  const std::size_t at = field.find_first_not_of(" \t+-");
  return at != std::string::npos && (field.compare(at, 2, "0x") == 0 || field.compare(at, 2, "0X") == 0);
}

// A time field: a decimal number with blanks around it, nothing else.
bool parseTime(const std::string& field, float& out) {
  const char* s = field.c_str();
  char* end = nullptr;
  out = std::strtof(s, &end);
  if (end == s) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0' && std::isfinite(out);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.find("://") != std::string::npos) return folder.back() == '/' ? folder + name : folder + "/" + name;
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace

std::vector<std::string> splitLyricLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

void readTextFile::describe(stage::Describe<readTextFile>& d) {
  d.field("fileName", &readTextFile::fileName)
      .field("lyricsText_NewText", &readTextFile::lyricsText_NewText)
      .field("restText", &readTextFile::restText)
      .op("PlayTheSongAndDisplayTheText", &readTextFile::PlayTheSongAndDisplayTheText)
      .op("startMethod", &readTextFile::startMethod)
      .state([](const readTextFile& r, nlohmann::json& j) {
        j["indexCount"] = r.indexCount;
        j["fetchedFile"] = r.fetchedFile;
        j["lines"] = r.resultArray.size();
        j["keepReading"] = r.keepReading;
      });
}

void readTextFile::start() { startTask(startMethod(), "startMethod"); }

stage::Task readTextFile::startMethod() {
  co_await stage::seconds(1);
  filePath = joinPath(stage::Paths::streamingAssetsPath(), fileName);
  // The scene of a mounted content bundle finds its lyrics in the bundle's folder.
  const std::filesystem::path found = stage::Assets::resolve(fileName);
  if (found != stage::Paths::streamingAssetsDir() / fileName) filePath = found.string();
  stage::logInfo(" filePath : " + filePath);
  startTask(readFile(), "readFile");
  myAudioSource = getComponent<stage::AudioSource>();
  PlayTheSongAndDisplayTheText();
}

stage::Task readTextFile::readFile() {
  std::vector<std::string> lines;
  if (filePath.find("://") != std::string::npos) {
    std::shared_ptr<stage::WebRequest> req = stage::WebRequest::get(filePath);
    co_await req->wait();
    if (!req->error().empty())
      stage::logError("Lyrics: " + req->error());
    else
      lines = lyricLines(req->text());
  } else {
    std::string text, why;
    if (!stage::infile::readFile(filePath, text, why))
      stage::logError("Lyrics: cannot read " + filePath + ": " + why);
    else
      lines = lyricLines(text);
    co_await stage::nextFrame();
  }
  intializeObjects(lines);
}

void readTextFile::intializeObjects(const std::vector<std::string>& lines) {
  resultArray.clear();
  timeArray.clear();
  textArray.clear();
  const std::string file = "Lyrics '" + fileName + "'";
  float previous = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    float t = 0;
    if (line.size() < 10) {
      stage::logWarning("Lyrics '" + fileName + "' line " + std::to_string(i + 1) +
                        ": shorter than 10 characters; skipped");
      continue;
    }
    if (!parseTime(line.substr(0, 7), t)) {
      stage::logWarning("Lyrics '" + fileName + "' line " + std::to_string(i + 1) + ": the time '" + line.substr(0, 7) +
                        "' is not a number; skipped");
      continue;
    }
    const std::string where = file + " line " + std::to_string(i + 1) + ": ";
    const std::string field = line.substr(0, 7);
    if (isHexadecimal(field)) stage::logWarning(where + "the time '" + field + "' is hexadecimal; read as " + std::to_string(t));
    if (t < 0) stage::logWarning(where + "the time '" + field + "' is negative");
    if (!timeArray.empty() && t < previous)
      stage::logWarning(where + "the time '" + field + "' goes back before the line above (" + timeArray.back() + ")");
    previous = t;
    resultArray.push_back(line);
    timeArray.push_back(line.substr(0, 7));
    textArray.push_back(line.substr(10));
  }
  if (!textArray.empty() && textArray.back() != "END")
    stage::logWarning(file + ": no END line: the last line ('" + textArray.back().substr(0, 40) +
                      "') ends the song and is never shown");
  fetchedFile = true;
}

void readTextFile::show(const std::string& line) {
  if (!lyricsText_NewText) return;
  const bool blank = line.find_first_not_of(" \t") == std::string::npos;
  lyricsText_NewText->text = blank && !restText.empty() ? restText : line;
}

void readTextFile::PlayTheSongAndDisplayTheText() {
  if (myAudioSource) myAudioSource->stop();
  indexCount = 0;
  keepReading = true;
  if (display_) stopTask(display_);
  lineShown.raise(-1);
  display_ = startTask(ShowTxt(), "ShowTxt");
  if (myAudioSource) myAudioSource->play();
}

stage::Task readTextFile::ShowTxt() {
  stage::logInfo("Srtatting to show");
  while (keepReading) {
    while (!fetchedFile && keepReading) co_await stage::nextFrame();
    if (!keepReading) break;
    const int n = static_cast<int>(textArray.size());
    if (n == 0) co_return;  // no lines: the song plays on, no restart
    const float t = myAudioSource ? myAudioSource->time() : 0.0f;
    const int i = indexCount;
    auto T = [this](int k) {
      float v = 0;
      parseTime(timeArray[static_cast<std::size_t>(k)], v);
      return v;
    };
    if (i < n - 1 && t >= T(i)) {
      show(textArray[static_cast<std::size_t>(i)]);
      ++indexCount;
      lineShown.raise(i);
    } else if (t < T(n - 1)) {
      if (i > 0) show(textArray[static_cast<std::size_t>(i - 1)]);
    } else {
      keepReading = false;
      invoke("PlayTheSongAndDisplayTheText", 1.0);
      stage::logInfo("The end");
      co_await stage::nextFrame();
    }
    co_await stage::seconds(waitingTime);
  }
}

}  // namespace rhymes
