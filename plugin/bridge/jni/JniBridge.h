#pragma once
// The native library through JNI: every request is a call on the library's plug-in object,
// with a DialogCallback (Java, ours) that brings the answer back to its requester; web-view
// calls pass a NavigationCallback (Java, ours) that answers the library within its call.
#include <jni.h>

#include <functional>
#include <string>
#include <vector>

#include "plugin/bridge/NativeBridge.h"

namespace TorvaPlugin::UI {

// The handles of the library's plug-in class and object, made on first use and kept.
struct NativePluginManager {
  static constexpr const char* packageName = "com.torva.vell";
  static constexpr const char* pluginName = "com.torva.vell.TorvaPlugin";

  // The class; its first use writes the current activity into its "mainActivity" once.
  static jclass PluginClass(JNIEnv* env);
  // The object "getInstance" returns, asked once.
  static jobject PluginInstance(JNIEnv* env);
  // Forgets both handles (the VM is going).
  static void reset(JNIEnv* env);
};

}  // namespace TorvaPlugin::UI

namespace TorvaPlugin::WebView {

// The same handles as the dialogs' NativePluginManager, kept apart from them.
struct NativePluginManager {
  static constexpr const char* packageName = "com.torva.vell";
  static constexpr const char* pluginName = "com.torva.vell.TorvaPlugin";

  static jclass PluginClass(JNIEnv* env);
  static jobject PluginInstance(JNIEnv* env);
  static void reset(JNIEnv* env);
};

}  // namespace TorvaPlugin::WebView

namespace TorvaPlugin::Bridge::Jni {

// Returns a local reference to the app's current activity (on Android: the engine's player
// class holds it).
using ActivityProvider = std::function<jobject(JNIEnv*)>;

// Readies the bridge for this VM: finds org.rhymes.bridge.DialogCallback and
// org.rhymes.bridge.NavigationCallback and registers their native methods. False with a log
// line when a class is missing.
bool attach(JavaVM* vm, ActivityProvider currentActivity);
// The environment of the calling thread, attaching it to the VM if needed.
JNIEnv* env();
// How many requests still hold a callback the Java side may answer.
std::size_t openCallbacks();

class JniBridge : public NativeBridge {
 public:
  void showDialog(const std::vector<std::string>& strings, AnswerHandler handler) override;
  void showParentalDialog(const std::vector<std::string>& strings, AnswerHandler handler) override;
  void showConsentDialog(const std::string& serviceUrl, const std::string& privacyUrl, AnswerHandler handler) override;
  void showConsentUpdateDialog(const std::string& url, const std::string& status, AnswerHandler handler) override;
  void sendEmail(const std::string& body, const std::string& subject, const std::string& sendTo) override;
  void showBrowserView(const std::string& url, int pixelScale, WebViewCallbackPtr callback) override;
  void loadWebView(const std::string& url, int pixelShift, WebViewCallbackPtr callback) override;
  void displayWebView() override;
  void closeWebView() override;
  void closeBrowserView(WebViewCallbackPtr callback) override;
};

}  // namespace TorvaPlugin::Bridge::Jni
