#include "plugin/bridge/jni/JniBridge.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "engine/core/log.h"
#include "plugin/webview/WebViewManager.h"

namespace TorvaPlugin::Bridge::Jni {

namespace {
JavaVM* vm_ = nullptr;
ActivityProvider activity_;
jclass callbackClass_ = nullptr;
jmethodID callbackInit_ = nullptr;

// Requests whose callback the Java side may still answer, by id (never a raw pointer in Java).
std::mutex requestsMutex;
std::map<jlong, AnswerHandler>& requests() {
  static std::map<jlong, AnswerHandler> map;
  return map;
}
std::atomic<jlong> nextRequest{1};

jclass navigationClass_ = nullptr;
jmethodID navigationInit_ = nullptr;
// Web-view callbacks the library may still call, by id.
std::mutex pagesMutex;
std::map<jlong, WebViewCallbackPtr>& pages() {
  static std::map<jlong, WebViewCallbackPtr> map;
  return map;
}

// UTF-8 to Java's UTF-16 and back (the VM's own "modified UTF-8" mangles characters past U+FFFF).
jstring toJava(JNIEnv* e, const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      ++i;
    } else {
      cp = len == 1 ? c : c & (0xFF >> (len + 1));
      bool ok = true;
      for (int k = 1; k < len; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d >> 6) != 0x2) ok = false;
        cp = (cp << 6) | (d & 0x3F);
      }
      if (!ok || cp > 0x10FFFF) cp = 0xFFFD;
      i += ok ? len : 1;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return e->NewString(reinterpret_cast<const jchar*>(out.data()), static_cast<jsize>(out.size()));
}

std::string fromJava(JNIEnv* e, jstring s) {
  if (!s) return {};
  const jsize n = e->GetStringLength(s);
  const jchar* chars = e->GetStringChars(s, nullptr);
  std::string out;
  for (jsize i = 0; i < n; ++i) {
    char32_t cp = chars[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && chars[i + 1] >= 0xDC00 && chars[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[++i] - 0xDC00);
    else if (cp >= 0xD800 && cp < 0xE000)
      cp = 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  e->ReleaseStringChars(s, chars);
  return out;
}

// Logs and clears a pending Java exception; true when there was one.
bool failed(JNIEnv* e, const std::string& what) {
  if (!e->ExceptionCheck()) return false;
  jthrowable t = e->ExceptionOccurred();
  e->ExceptionClear();
  std::string text = "(no message)";
  if (t) {
    jclass cls = e->GetObjectClass(t);
    jmethodID toString = e->GetMethodID(cls, "toString", "()Ljava/lang/String;");
    if (toString) {
      auto s = static_cast<jstring>(e->CallObjectMethod(t, toString));
      if (!e->ExceptionCheck()) text = fromJava(e, s);
      e->ExceptionClear();
    }
  }
  stage::logError("Native dialog bridge: " + what + ": " + text);
  return true;
}

// Called by DialogCallback.onButtonTapped on the library's thread.
void JNICALL nativeTapped(JNIEnv* e, jclass, jlong request, jstring btn) {
  AnswerHandler handler;
  {
    std::lock_guard lock(requestsMutex);
    auto it = requests().find(request);
    if (it == requests().end()) return;
    handler = it->second;  // an answer may come again; the request stays
  }
  postAnswer(std::move(handler), fromJava(e, btn));
}

// A new DialogCallback (local reference) for the handler.
jobject makeCallback(JNIEnv* e, AnswerHandler handler) {
  if (!callbackClass_) return nullptr;  // not attached: callPlugin says so
  const jlong id = nextRequest++;
  {
    std::lock_guard lock(requestsMutex);
    requests()[id] = std::move(handler);
  }
  return e->NewObject(callbackClass_, callbackInit_, id);
}

// Calls a void member of the plug-in object (the dialogs' handles or the web view's); args are
// local references or ints, the references released after.
struct Arg {
  Arg(jobject o) : value{.l = o}, local(o) {}  // NOLINT: implicit on purpose
  Arg(jint i) : value{.i = i} {}               // NOLINT
  jvalue value;
  jobject local = nullptr;
};
void callPlugin(const char* name, const char* signature, std::initializer_list<Arg> args, bool webView = false) {
  JNIEnv* e = env();
  if (!e || !callbackClass_ || (webView && !navigationClass_)) {
    stage::logError(std::string(webView ? "Native web view bridge: " : "Native dialog bridge: ") + name +
                    ": no Java VM attached");
    return;
  }
  jobject plugin = webView ? WebView::NativePluginManager::PluginInstance(e) : UI::NativePluginManager::PluginInstance(e);
  if (plugin) {
    jclass cls = webView ? WebView::NativePluginManager::PluginClass(e) : UI::NativePluginManager::PluginClass(e);
    jmethodID m = e->GetMethodID(cls, name, signature);
    if (!failed(e, std::string("no method ") + name + signature) && m) {
      std::vector<jvalue> values;
      for (const Arg& a : args) values.push_back(a.value);
      e->CallVoidMethodA(plugin, m, values.data());
      failed(e, name);
    }
  }
  for (const Arg& a : args)
    if (a.local) e->DeleteLocalRef(a.local);
}

// Called by NavigationCallback.redirectURL on the library's thread: answered within the call.
jstring JNICALL nativeRedirect(JNIEnv* e, jclass, jlong request, jstring url) {
  WebViewCallbackPtr callback;
  {
    std::lock_guard lock(pagesMutex);
    auto it = pages().find(request);
    if (it != pages().end()) callback = it->second;
  }
  if (!callback) return nullptr;
  const std::optional<std::string> answer = callback->redirectURL(fromJava(e, url));
  return answer ? toJava(e, *answer) : nullptr;
}

// Called by NavigationCallback.closeBrowserView on the library's thread.
void JNICALL nativeClose(JNIEnv*, jclass, jlong request, jint result) {
  WebViewCallbackPtr callback;
  {
    std::lock_guard lock(pagesMutex);
    auto it = pages().find(request);
    if (it != pages().end()) callback = it->second;
  }
  if (callback) callback->closeBrowserView(result);
}

// A new NavigationCallback (local reference) for the web-view callback; null before attach.
jobject makeNavigation(JNIEnv* e, WebViewCallbackPtr callback) {
  if (!navigationClass_) return nullptr;
  const jlong id = nextRequest++;
  {
    std::lock_guard lock(pagesMutex);
    pages()[id] = std::move(callback);
  }
  return e->NewObject(navigationClass_, navigationInit_, id);
}

// The handles of the plug-in class and object; each NativePluginManager keeps its own.
struct PluginHandles {
  jclass cls = nullptr;
  jobject instance = nullptr;
  std::mutex mutex;
};
PluginHandles& dialogHandles() {
  static PluginHandles h;
  return h;
}
PluginHandles& webViewHandles() {
  static PluginHandles h;
  return h;
}
jclass pluginClass(JNIEnv* e, PluginHandles& h, const char* pluginName);
jobject pluginInstance(JNIEnv* e, PluginHandles& h, const char* pluginName);
void resetHandles(JNIEnv* e, PluginHandles& h);

jobjectArray stringArray(JNIEnv* e, const std::vector<std::string>& strings) {
  jclass stringClass = e->FindClass("java/lang/String");
  jobjectArray arr = e->NewObjectArray(static_cast<jsize>(strings.size()), stringClass, nullptr);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    jstring s = toJava(e, strings[i]);
    e->SetObjectArrayElement(arr, static_cast<jsize>(i), s);
    e->DeleteLocalRef(s);
  }
  e->DeleteLocalRef(stringClass);
  return arr;
}

constexpr const char* kArrayAndCallback = "([Ljava/lang/String;Lcom/torva/vell/AlertViewCallback;)V";
constexpr const char* kTwoStringsAndCallback =
    "(Ljava/lang/String;Ljava/lang/String;Lcom/torva/vell/AlertViewCallback;)V";
constexpr const char* kPageIntAndCallback = "(Ljava/lang/String;ILcom/torva/vell/WebViewCallback;)V";
}  // namespace

bool attach(JavaVM* vm, ActivityProvider currentActivity) {
  vm_ = vm;
  activity_ = std::move(currentActivity);
  JNIEnv* e = env();
  if (!e) return false;
  jclass local = e->FindClass("org/rhymes/bridge/DialogCallback");
  if (failed(e, "org.rhymes.bridge.DialogCallback") || !local) return false;
  if (callbackClass_) e->DeleteGlobalRef(callbackClass_);
  callbackClass_ = static_cast<jclass>(e->NewGlobalRef(local));
  e->DeleteLocalRef(local);
  callbackInit_ = e->GetMethodID(callbackClass_, "<init>", "(J)V");
  JNINativeMethod tapped{const_cast<char*>("nativeTapped"), const_cast<char*>("(JLjava/lang/String;)V"),
                         reinterpret_cast<void*>(&nativeTapped)};
  e->RegisterNatives(callbackClass_, &tapped, 1);
  if (failed(e, "registering DialogCallback.nativeTapped") || !callbackInit_) return false;

  local = e->FindClass("org/rhymes/bridge/NavigationCallback");
  if (failed(e, "org.rhymes.bridge.NavigationCallback") || !local) return false;
  if (navigationClass_) e->DeleteGlobalRef(navigationClass_);
  navigationClass_ = static_cast<jclass>(e->NewGlobalRef(local));
  e->DeleteLocalRef(local);
  navigationInit_ = e->GetMethodID(navigationClass_, "<init>", "(J)V");
  JNINativeMethod navigation[] = {
      {const_cast<char*>("nativeRedirect"), const_cast<char*>("(JLjava/lang/String;)Ljava/lang/String;"),
       reinterpret_cast<void*>(&nativeRedirect)},
      {const_cast<char*>("nativeClose"), const_cast<char*>("(JI)V"), reinterpret_cast<void*>(&nativeClose)}};
  e->RegisterNatives(navigationClass_, navigation, 2);
  return !failed(e, "registering NavigationCallback's natives") && navigationInit_;
}

JNIEnv* env() {
  if (!vm_) return nullptr;
  JNIEnv* e = nullptr;
  if (vm_->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6) == JNI_OK) return e;
  if (vm_->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr) != JNI_OK) return nullptr;
  return e;
}

std::size_t openCallbacks() {
  std::lock_guard lock(requestsMutex);
  return requests().size();
}

void JniBridge::showDialog(const std::vector<std::string>& strings, AnswerHandler handler) {
  JNIEnv* e = env();
  if (!e) return callPlugin("showDialog", kArrayAndCallback, {});
  callPlugin("showDialog", kArrayAndCallback, {stringArray(e, strings), makeCallback(e, std::move(handler))});
}

void JniBridge::showParentalDialog(const std::vector<std::string>& strings, AnswerHandler handler) {
  JNIEnv* e = env();
  if (!e) return callPlugin("showParentalDialog", kArrayAndCallback, {});
  callPlugin("showParentalDialog", kArrayAndCallback, {stringArray(e, strings), makeCallback(e, std::move(handler))});
}

void JniBridge::showConsentDialog(const std::string& serviceUrl, const std::string& privacyUrl,
                                  AnswerHandler handler) {
  JNIEnv* e = env();
  if (!e) return callPlugin("showConsentDialog", kTwoStringsAndCallback, {});
  callPlugin("showConsentDialog", kTwoStringsAndCallback,
             {toJava(e, serviceUrl), toJava(e, privacyUrl), makeCallback(e, std::move(handler))});
}

void JniBridge::showConsentUpdateDialog(const std::string& url, const std::string& status, AnswerHandler handler) {
  JNIEnv* e = env();
  if (!e) return callPlugin("showConsentUpdateDialog", kTwoStringsAndCallback, {});
  callPlugin("showConsentUpdateDialog", kTwoStringsAndCallback,
             {toJava(e, url), toJava(e, status), makeCallback(e, std::move(handler))});
}

void JniBridge::sendEmail(const std::string& body, const std::string& subject, const std::string& sendTo) {
  JNIEnv* e = env();
  if (!e) return callPlugin("sendEmail", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", {});
  callPlugin("sendEmail", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
             {toJava(e, body), toJava(e, subject), toJava(e, sendTo)});
}

void JniBridge::showBrowserView(const std::string& url, int pixelScale, WebViewCallbackPtr callback) {
  JNIEnv* e = env();
  if (!e) return callPlugin("showBrowserView", kPageIntAndCallback, {}, true);
  callPlugin("showBrowserView", kPageIntAndCallback,
             {toJava(e, url), static_cast<jint>(pixelScale), makeNavigation(e, std::move(callback))}, true);
}

void JniBridge::loadWebView(const std::string& url, int pixelShift, WebViewCallbackPtr callback) {
  JNIEnv* e = env();
  if (!e) return callPlugin("loadWebView", kPageIntAndCallback, {}, true);
  callPlugin("loadWebView", kPageIntAndCallback,
             {toJava(e, url), static_cast<jint>(pixelShift), makeNavigation(e, std::move(callback))}, true);
}

void JniBridge::displayWebView() { callPlugin("displayWebView", "()V", {}, true); }

void JniBridge::closeWebView() { callPlugin("closeWebView", "()V", {}, true); }

void JniBridge::closeBrowserView(WebViewCallbackPtr callback) {
  JNIEnv* e = env();
  if (!e) return callPlugin("closeBrowserView", "(Lcom/torva/vell/WebViewCallback;)V", {}, true);
  callPlugin("closeBrowserView", "(Lcom/torva/vell/WebViewCallback;)V", {makeNavigation(e, std::move(callback))},
             true);
}

}  // namespace TorvaPlugin::Bridge::Jni

namespace TorvaPlugin::Bridge::Jni {
namespace {

jclass pluginClass(JNIEnv* e, PluginHandles& h, const char* pluginName) {
  std::lock_guard lock(h.mutex);
  if (h.cls) return h.cls;
  std::string path = pluginName;
  for (char& c : path)
    if (c == '.') c = '/';
  jclass local = e->FindClass(path.c_str());
  if (failed(e, std::string("class ") + pluginName) || !local) return nullptr;
  h.cls = static_cast<jclass>(e->NewGlobalRef(local));
  e->DeleteLocalRef(local);
  jfieldID field = e->GetStaticFieldID(h.cls, "mainActivity", "Landroid/app/Activity;");
  if (!field) {
    e->ExceptionClear();  // a desktop VM has no android.app.Activity: any object will do
    field = e->GetStaticFieldID(h.cls, "mainActivity", "Ljava/lang/Object;");
  }
  if (failed(e, "field mainActivity") || !field) return h.cls;
  jobject activity = activity_ ? activity_(e) : nullptr;
  e->SetStaticObjectField(h.cls, field, activity);
  if (activity) e->DeleteLocalRef(activity);
  return h.cls;
}

jobject pluginInstance(JNIEnv* e, PluginHandles& h, const char* pluginName) {
  jclass cls = pluginClass(e, h, pluginName);
  std::lock_guard lock(h.mutex);
  if (h.instance || !cls) return h.instance;
  std::string signature = std::string("()L") + pluginName + ";";
  for (char& c : signature)
    if (c == '.') c = '/';
  jmethodID get = e->GetStaticMethodID(cls, "getInstance", signature.c_str());
  if (failed(e, "method getInstance") || !get) return nullptr;
  jobject local = e->CallStaticObjectMethod(cls, get);
  if (failed(e, "getInstance") || !local) return nullptr;
  h.instance = e->NewGlobalRef(local);
  e->DeleteLocalRef(local);
  return h.instance;
}

void resetHandles(JNIEnv* e, PluginHandles& h) {
  std::lock_guard lock(h.mutex);
  if (h.instance) e->DeleteGlobalRef(h.instance);
  if (h.cls) e->DeleteGlobalRef(h.cls);
  h.instance = nullptr;
  h.cls = nullptr;
}

}  // namespace
}  // namespace TorvaPlugin::Bridge::Jni

namespace TorvaPlugin::UI {

jclass NativePluginManager::PluginClass(JNIEnv* e) {
  return Bridge::Jni::pluginClass(e, Bridge::Jni::dialogHandles(), pluginName);
}
jobject NativePluginManager::PluginInstance(JNIEnv* e) {
  return Bridge::Jni::pluginInstance(e, Bridge::Jni::dialogHandles(), pluginName);
}
void NativePluginManager::reset(JNIEnv* e) { Bridge::Jni::resetHandles(e, Bridge::Jni::dialogHandles()); }

}  // namespace TorvaPlugin::UI

namespace TorvaPlugin::WebView {

jclass NativePluginManager::PluginClass(JNIEnv* e) {
  return Bridge::Jni::pluginClass(e, Bridge::Jni::webViewHandles(), pluginName);
}
jobject NativePluginManager::PluginInstance(JNIEnv* e) {
  return Bridge::Jni::pluginInstance(e, Bridge::Jni::webViewHandles(), pluginName);
}
void NativePluginManager::reset(JNIEnv* e) { Bridge::Jni::resetHandles(e, Bridge::Jni::webViewHandles()); }

}  // namespace TorvaPlugin::WebView
