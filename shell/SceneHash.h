#pragma once
// The table of scene names.
#include <string>

namespace rhymes {

struct SceneHash {
  static inline const std::string HomeScene = "HomeScreenScene";
  static inline const std::string RhymeScene = "RhymeSetScene";
  static inline const std::string CreditScene = "CreditScene";
  static inline const std::string SplashScene = "SplashScreen";
  static inline const std::string ParentalGate = "ParentalGate";
  static inline const std::string HelpScene = "HelpScene";
  static inline const std::string Rhyme_JackAndJill = "JackAndJill";
  static inline const std::string Rhyme_HumptyDumty = "HumptyDumpty";
  static inline const std::string Rhyme_BlackSheep = "BabaBlackSheep";
  static inline const std::string Rhyme_ItsyBitsy = "ItsyBitsySpider";
  static inline const std::string Rhyme_ItsRaining = "ItsRainingScene";
};

}  // namespace rhymes
