// Lyrics: any bytes as a rhyme's lyrics file, read by readTextFile and shown in time with a
// simulated song for a few seconds; each line shown is laid out as the lyrics text would be.
#include <fstream>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/render/font.h"
#include "engine/ui/text.h"
#include "rhyme/readTextFile.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/fuzz_types.h"

namespace {

// The scratch folder as the assets folder, with the real fonts in it.
void useScratchAssets() {
  static const bool done = [] {
    const auto real = stage::Paths::streamingAssetsDir();
    std::filesystem::create_directories(fuzz::scratch() / "assets" / "Lyrics");
    std::error_code ec;
    std::filesystem::create_directory_symlink(real / "Fonts", fuzz::scratch() / "assets" / "Fonts", ec);
    stage::Paths::setStreamingAssetsPath((fuzz::scratch() / "assets").string());
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet();
  fuzz::registerAllTypes();
  useScratchAssets();
  std::ofstream(fuzz::scratch() / "assets" / "Lyrics" / "song.txt", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  (void)rhymes::splitLyricLines(std::string(fuzz::text(data, size)));

  stage::HeadlessWorld world(0.05);
  stage::installAudio(world);
  stage::SceneObject* textObject = world.createObject("LyricsText");
  auto* text = textObject->addComponent<stage::Text>();
  stage::SceneObject* songObject = world.createObject("Song");
  songObject->setActive(false);
  auto* song = songObject->addComponent<stage::AudioSource>();
  song->setClip(stage::AudioClip::fromSamples("song", std::vector<float>(44100 * 2 * 3 / 2, 0.1f)));
  auto* lyrics = songObject->addComponent<rhymes::readTextFile>();
  lyrics->fileName = "Lyrics/song.txt";
  lyrics->lyricsText_NewText = text;
  songObject->setActive(true);

  stage::TextSettings settings;
  settings.size = 40;
  std::string laidOut;
  for (int frame = 0; frame < 80; ++frame) {  // 4 s: the first play-through, its end and a restart
    world.stepFrame();
    if (text->text != laidOut) {
      laidOut = text->text;
      (void)stage::layoutText(laidOut, settings, {0, 0, 900, 120});
    }
  }
  return 0;
}
