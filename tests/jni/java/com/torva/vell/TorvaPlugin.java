package com.torva.vell;

import java.util.ArrayList;
import java.util.List;

// Test stand-in for the native library's plug-in: records every call and answers each dialog
// from a thread of its own, as the real library may.
public final class TorvaPlugin {
  public static Object mainActivity;
  public static int getInstanceCalls;
  private static final List<String> calls = new ArrayList<>();
  private static TorvaPlugin instance;

  public static TorvaPlugin getInstance() {
    synchronized (calls) {
      ++getInstanceCalls;
      if (instance == null) instance = new TorvaPlugin();
      return instance;
    }
  }

  public static String[] calls() {
    synchronized (calls) {
      return calls.toArray(new String[0]);
    }
  }

  private static void record(String call) {
    synchronized (calls) {
      calls.add(call);
    }
  }

  private static void answerLater(AlertViewCallback cb, String answer) {
    Thread t = new Thread(() -> cb.onButtonTapped(answer));
    t.start();
  }

  // Answers with the last button label.
  public void showDialog(String[] strings, AlertViewCallback cb) {
    record("showDialog " + String.join("|", strings));
    answerLater(cb, strings[strings.length - 1]);
  }

  public void showParentalDialog(String[] strings, AlertViewCallback cb) {
    record("showParentalDialog " + String.join("|", strings));
    answerLater(cb, "parental:" + strings.length);
  }

  public void showConsentDialog(String serviceUrl, String privacyUrl, AlertViewCallback cb) {
    record("showConsentDialog " + serviceUrl + "|" + privacyUrl);
    answerLater(cb, "consent:" + privacyUrl);
  }

  public void showConsentUpdateDialog(String url, String status, AlertViewCallback cb) {
    record("showConsentUpdateDialog " + url + "|" + status);
    answerLater(cb, "update:" + status);
  }

  public void sendEmail(String body, String subject, String sendTo) {
    record("sendEmail " + body + "|" + subject + "|" + sendTo);
  }

  // The web view: the page's callback is kept; navigate() follows links in it.
  private static WebViewCallback page;

  public void showBrowserView(String url, int pixelScale, WebViewCallback cb) {
    record("showBrowserView " + url + "|" + pixelScale);
    synchronized (calls) {
      page = cb;
    }
  }

  public void loadWebView(String url, int pixelShift, WebViewCallback cb) {
    record("loadWebView " + url + "|" + pixelShift);
    synchronized (calls) {
      page = cb;
    }
  }

  public void displayWebView() {
    record("displayWebView");
  }

  public void closeWebView() {
    record("closeWebView");
  }

  // Tells the callback its browser view closed with result 7, from a thread of its own.
  public void closeBrowserView(WebViewCallback cb) {
    record("closeBrowserView");
    new Thread(() -> cb.closeBrowserView(7)).start();
  }

  // Asks the last page's callback about each address on a thread of its own, as the library
  // does before each navigation; the answers in order ("null" for none), and whether every
  // answer came back within the call on that thread.
  public static String[] navigate(String[] urls) throws InterruptedException {
    final WebViewCallback cb;
    synchronized (calls) {
      cb = page;
    }
    final String[] answers = new String[urls.length + 1];
    final Thread caller = Thread.currentThread();
    Thread t = new Thread(() -> {
      boolean ownThread = Thread.currentThread() != caller;
      for (int i = 0; i < urls.length; ++i) {
        String a = cb.redirectURL(urls[i]);
        answers[i] = a == null ? "null" : a;
      }
      answers[urls.length] = ownThread ? "own thread" : "caller's thread";
    });
    t.start();
    t.join();
    return answers;
  }
}
