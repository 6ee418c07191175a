// The JNI backend against a real JVM: the test plug-in class records every call and answers
// from threads of its own; answers reach their handlers on the frame loop.
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "plugin/bridge/NativeBridge.h"
#include "plugin/bridge/jni/JniBridge.h"
#include "plugin/ui/UIManager.h"
#include "plugin/webview/WebViewManager.h"

namespace jb = TorvaPlugin::Bridge::Jni;
using TorvaPlugin::UI::NativePluginManager;
using TorvaPlugin::UI::UIManager;
using Strings = std::vector<std::string>;

namespace {

// The tests push requests from the plug-in's UI and web view classes through the JNI backend into
// one Java test class, then check what Java recorded and on which thread each answer comes back.
// startVm creates the VM, attaches the backend and installs it as the bridge, so it comes first in
// each test. The VM and its static Java state outlast a test, so both tests take counts at the
// start and compare only what was added. Dialog answers wait until awaitAnswers delivers them on
// the calling thread, while a web view filter runs inside the Java call that asks.
JavaVM* vm = nullptr;
// Grows each time the backend asks for the activity, so a test can tell one lookup from one per
// request.
int activityAsked = 0;

// One VM per process, made by the first test that needs it.
JNIEnv* startVm() {
  // JNI supports one VM in a process, so later tests get the existing VM's environment instead of
  // creating another.
  if (vm) return jb::env();
  // The options hold a bare pointer into this string, so it must stay alive until JNI_CreateJavaVM
  // has returned.
  std::string classPath = std::string("-Djava.class.path=") + JNI_TEST_CLASSES;
  JavaVMOption options[] = {{const_cast<char*>(classPath.c_str()), nullptr}, {const_cast<char*>("-Xrs"), nullptr}};
  // The 2 must match the number of options, and JNI_FALSE makes an unknown option fail the start
  // instead of being ignored.
  JavaVMInitArgs args{JNI_VERSION_1_8, 2, options, JNI_FALSE};
  JNIEnv* e = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&e), &args) != JNI_OK) return nullptr;
  // A Java string serves as the activity, so the first test can read it back from the static field
  // and compare its text.
  const bool ok = jb::attach(vm, [](JNIEnv* env) -> jobject {
    ++activityAsked;
    return env->NewStringUTF("the activity");
  });
  if (!ok) return nullptr;
  TorvaPlugin::Bridge::setBridge(std::make_unique<jb::JniBridge>());
  return e;
}

jclass pluginClass(JNIEnv* e) { return e->FindClass("com/torva/vell/TorvaPlugin"); }

// The sheep U+1F411 shows why getBytes is used: it is four bytes in UTF-8, but six in modified
// UTF-8, three for each surrogate half. Elements must not be null, as each one's class is looked
// up; an empty array gives an empty list.
Strings fromJavaArray(JNIEnv* e, jobjectArray arr) {
  Strings out;
  for (jsize i = 0; i < e->GetArrayLength(arr); ++i) {
    // Real UTF-8 (the VM's own "modified UTF-8" writes characters past U+FFFF as two halves).
    auto s = static_cast<jstring>(e->GetObjectArrayElement(arr, i));
    jclass sc = e->GetObjectClass(s);
    auto bytes = static_cast<jbyteArray>(e->CallObjectMethod(
        s, e->GetMethodID(sc, "getBytes", "(Ljava/lang/String;)[B"), e->NewStringUTF("UTF-8")));
    // Sized in bytes, not characters, because GetByteArrayRegion writes exactly that many into the
    // string's buffer.
    std::string text(static_cast<std::size_t>(e->GetArrayLength(bytes)), '\0');
    e->GetByteArrayRegion(bytes, 0, e->GetArrayLength(bytes), reinterpret_cast<jbyte*>(text.data()));
    out.push_back(text);
  }
  return out;
}

// The record runs on from one test to the next, so callers note its size first and skip that many
// entries.
Strings javaCalls(JNIEnv* e) {
  jclass c = pluginClass(e);
  return fromJavaArray(e, static_cast<jobjectArray>(
                              e->CallStaticObjectMethod(c, e->GetStaticMethodID(c, "calls", "()[Ljava/lang/String;"))));
}

// Delivers answers on this (the frame) thread until n have come, or two seconds pass.
void awaitAnswers(const std::vector<std::string>& heard, std::size_t n) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // heard grows during the loop, since delivering an answer runs the handler that appends to it. A
  // timeout only ends the wait; the caller's comparison then shows which answer is missing.
  while (heard.size() < n && std::chrono::steady_clock::now() < until) {
    TorvaPlugin::Bridge::deliverAnswers();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

// Eight requests go in and two are refused, so exactly six new entries must stand in Java's
// record, in the order of the requests.
TEST(JniBridge, EveryRequestIsTheLibrarysCallAndEachAnswerReachesItsOwnHandler) {
  JNIEnv* e = startVm();
  ASSERT_NE(e, nullptr) << "cannot start a JVM with the test classes at " << JNI_TEST_CLASSES;
  stage::LogCapture log;
  // The VM and its test classes live for the whole process: count from what is there now.
  jclass c = pluginClass(e);
  jfieldID instances = e->GetStaticFieldID(c, "getInstanceCalls", "I");
  const int instancesBefore = e->GetStaticIntField(c, instances), activityBefore = activityAsked;
  const std::size_t callsBefore = javaCalls(e).size();
  UIManager ui;
  const auto frameThread = std::this_thread::get_id();
  Strings alert, consent, update, parental;
  std::vector<std::thread::id> where;
  // Builds a handler that stores the answer in one list and its thread in the shared one. Neither
  // has a lock, because handlers are expected on the frame thread alone, which the loop over where
  // checks.
  auto into = [&](Strings& list) {
    return [&list, &where](const std::string& a) {
      list.push_back(a);
      where.push_back(std::this_thread::get_id());
    };
  };

  ui.showDialog("T", "M", {}, into(alert));  // refused before any Java call
  ui.showDialog("T", "M", {"Yes", "No"}, into(alert));
  ui.showDialog("Wie geht's?", "Ünïcode 🐑", {"Gut"}, into(alert));
  ui.showConsentDialog("https://terms", "https://privacy", into(consent));
  ui.showConsentDialog("https://terms", "", into(consent));  // refused
  ui.showConsentUpdateDialog("https://new", "changed", into(update));
  ui.ui.showParentalDialog({"a", "b", "c"}, into(parental));
  stage::buildConfig().set("links.gateEveryExit", "false");  // the composer's own path, no gate first
  ui.SendEmail("body", "subject", "to@example.com");
  // The configuration is shared by the process, so it is emptied before a later test can see this
  // setting.
  stage::buildConfig().clear();

  // Read before any answer is delivered: the entries are written during the requests themselves,
  // so their order is fixed although the answers race.
  const Strings calls = javaCalls(e);
  EXPECT_EQ(Strings(calls.begin() + static_cast<long>(callsBefore), calls.end()), (Strings{"showDialog T|M|Yes|No", "showDialog Wie geht's?|Ünïcode 🐑|Gut",
                                   "showConsentDialog https://terms|https://privacy",
                                   "showConsentUpdateDialog https://new|changed", "showParentalDialog a|b|c",
                                   "sendEmail body|subject|to@example.com"}));
  awaitAnswers(alert, 2);
  awaitAnswers(consent, 1);
  awaitAnswers(update, 1);
  awaitAnswers(parental, 1);
  std::sort(alert.begin(), alert.end());  // the two alerts' threads race
  EXPECT_EQ(alert, (Strings{"Gut", "No"}));
  EXPECT_EQ(consent, Strings{"consent:https://privacy"});
  EXPECT_EQ(update, Strings{"update:changed"});
  EXPECT_EQ(parental, Strings{"parental:3"});
  for (auto id : where) EXPECT_EQ(id, frameThread) << "answers are handed over to the frame loop";
  EXPECT_TRUE(log.contains("Button tapped: No"));
  EXPECT_TRUE(log.contains("sendEmail android ui"));
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "Alert requires at least 1 button"));

  // The handles were made once for all these requests.
  // Made once per process: by this test, or already by an earlier one.
  EXPECT_LE(e->GetStaticIntField(c, instances), instancesBefore + 1);
  // The upper bound would also hold if no instance had ever been fetched, so at least one is
  // required too.
  EXPECT_GE(e->GetStaticIntField(c, instances), 1);
  EXPECT_LE(activityAsked, activityBefore + 1);
  auto activity = static_cast<jstring>(
      e->GetStaticObjectField(c, e->GetStaticFieldID(c, "mainActivity", "Ljava/lang/Object;")));
  ASSERT_NE(activity, nullptr);
  // The text is plain ASCII, where modified UTF-8 and UTF-8 agree, so the short way of reading it
  // will do here.
  const char* chars = e->GetStringUTFChars(activity, nullptr);
  EXPECT_STREQ(chars, "the activity");
  e->ReleaseStringUTFChars(activity, chars);
  EXPECT_STREQ(NativePluginManager::packageName, "com.torva.vell");
  EXPECT_STREQ(NativePluginManager::pluginName, "com.torva.vell.TorvaPlugin");
}

// The library's stand-in follows links on a thread of its own and hears each answer in its call.
Strings navigate(JNIEnv* e, const Strings& urls) {
  jclass stringClass = e->FindClass("java/lang/String");
  // The array starts out full of nulls, and the loop fills every slot before Java sees it.
  jobjectArray arr = e->NewObjectArray(static_cast<jsize>(urls.size()), stringClass, nullptr);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    // Through getBytes' inverse: new String(bytes, "UTF-8").
    jbyteArray bytes = e->NewByteArray(static_cast<jsize>(urls[i].size()));
    e->SetByteArrayRegion(bytes, 0, static_cast<jsize>(urls[i].size()), reinterpret_cast<const jbyte*>(urls[i].data()));
    jobject s = e->NewObject(stringClass, e->GetMethodID(stringClass, "<init>", "([BLjava/lang/String;)V"), bytes,
                             e->NewStringUTF("UTF-8"));
    e->SetObjectArrayElement(arr, static_cast<jsize>(i), s);
  }
  jclass c = pluginClass(e);
  // Blocks until all links are answered. The result has one entry for each address and a last one
  // about the thread, so three links give four strings.
  auto answers = static_cast<jobjectArray>(e->CallStaticObjectMethod(
      c, e->GetStaticMethodID(c, "navigate", "([Ljava/lang/String;)[Ljava/lang/String;"), arr));
  return fromJavaArray(e, answers);
}

TEST(JniBridge, WebViewCallsAreTheLibrarysAndEachNavigationIsAnsweredWithinItsCall) {
  JNIEnv* e = startVm();
  ASSERT_NE(e, nullptr) << "cannot start a JVM with the test classes at " << JNI_TEST_CLASSES;
  stage::LogCapture log;
  jclass c = pluginClass(e);
  jfieldID instances = e->GetStaticFieldID(c, "getInstanceCalls", "I");
  const int instancesBefore = e->GetStaticIntField(c, instances);
  const std::size_t callsBefore = javaCalls(e).size();

  TorvaPlugin::WebView::WebViewManager manager;
  // Atomic, as the filter writes these on the library's thread while the test reads them on its
  // own.
  std::atomic<bool> closeFlag{false};
  std::atomic<std::thread::id> filterThread{};
  // Returning an address lets the link go on, and nullopt refuses it, which Java reports as
  // "null". Of the three links below only the one on store.example is refused.
  auto filter = [&](const std::string& to) -> std::optional<std::string> {
    filterThread = std::this_thread::get_id();
    if (to.find("://store.example/") == std::string::npos) return to;
    manager.closeWebView();  // from the library's thread, inside its call
    closeFlag = true;
    return std::nullopt;
  };
  manager.loadWebView("https://pages.example/more", filter, [](const std::string&) {});
  manager.displayWebView();
  EXPECT_EQ(navigate(e, {"https://pages.example/next", "https://store.example/app?id=1", "https://pages.example/🐑"}),
            (Strings{"https://pages.example/next", "null", "https://pages.example/🐑", "own thread"}));
  EXPECT_TRUE(closeFlag);
  EXPECT_NE(filterThread.load(), std::this_thread::get_id()) << "the filter runs on the library's thread";
  EXPECT_TRUE(log.contains("Redirecting to https://store.example/app?id=1"));

  // Goes through the inner webView, which Java records as showBrowserView and closeBrowserView;
  // the 3 passed here comes back after the bar in that entry.
  manager.webView.openWebView("https://pages.example/open", 3, filter, [](const std::string&) {});
  // -1 stands for no answer yet and differs from the expected 7.
  std::atomic<int> closedWith{-1};
  manager.webView.closeWebView([&](int result) { closedWith = result; });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Nothing calls deliverAnswers in this loop, so the close result has to arrive without the frame
  // loop's help.
  while (closedWith == -1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(closedWith, 7);

  const Strings calls = javaCalls(e);
  // closeWebView stands before showBrowserView because the filter called it during navigate,
  // before the browser view was opened.
  EXPECT_EQ(Strings(calls.begin() + static_cast<long>(callsBefore), calls.end()),
            (Strings{"loadWebView https://pages.example/more|0", "displayWebView", "closeWebView",
                     "showBrowserView https://pages.example/open|3", "closeBrowserView"}));
  EXPECT_LE(e->GetStaticIntField(c, instances), instancesBefore + 1)
      << "the web view's handles are its own, made once (by this test or an earlier one)";
  EXPECT_GE(e->GetStaticIntField(c, instances), 1);
  EXPECT_STREQ(TorvaPlugin::WebView::NativePluginManager::pluginName, "com.torva.vell.TorvaPlugin");
  EXPECT_STREQ(TorvaPlugin::WebView::NativePluginManager::packageName, "com.torva.vell");
}
