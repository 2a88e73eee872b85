// ScriptJson from several threads at once, each with its own instances, as the
// broadcast workers use it; and the COM initialisations it leaves behind.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "scriptjson/script_json.h"

namespace {

using tovrel::NewScriptJson;

// S_OK from a first CoInitializeEx means the thread held no initialisation.
bool ThreadHoldsNoCom() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE is a success too and adds to the thread's count, so it is undone as well;
  // RPC_E_CHANGED_MODE took nothing.
  if (SUCCEEDED(hr)) CoUninitialize();
  // A leftover apartment-threaded initialisation gives S_FALSE, a multithreaded one
  // RPC_E_CHANGED_MODE; both count as held.
  return hr == S_OK;
}

TEST(ScriptJsonThreads, WorkersEachParseTheirOwnReplies) {
  constexpr int kThreads = 8;
  constexpr int kReplies = 25;
  std::atomic<int> failures{0};
  std::atomic<int> leftCom{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop goes on changing it; the counters are shared and outlive the
    // threads, which are joined below.
    threads.emplace_back([t, &failures, &leftCom] {
      {
        auto doc = NewScriptJson();
        for (int i = 0; i < kReplies; ++i) {
          // Unique to thread and round (thread 3, round 4 ends in "3/4"), so text from another
          // instance or an earlier reply cannot match.
          const std::string message = "接口调用超过频率限制 " + std::to_string(t) + "/" + std::to_string(i);
          if (!doc->Parse("{\"code\":" + std::to_string(i) + ",\"message\":\"" + message + "\"}") ||
              doc->GetText("message") != message || doc->GetNumber("code") != i) {
            ++failures;
          }
          doc->SetText("seen", std::to_string(t));
          if (doc->GetText("seen") != std::to_string(t)) ++failures;
        }
      }
      // Only after the inner block has destroyed the document, which may hold COM until then.
      if (!ThreadHoldsNoCom()) ++leftCom;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(leftCom.load(), 0);
}

TEST(ScriptJsonThreads, EveryInstanceEndsTheComInitialisationItTook) {
  bool balanced = false;
  std::thread([&balanced] {
    {
      auto doc = NewScriptJson();
      doc->Parse(R"({"a":{"b":1}})");
      doc->Parse("[1]");
      doc->Initialize();
      auto clone = doc->Clone();
      auto part = doc->GetDocument("");
      auto element = doc->GetElementDocument(0, "");
      // At the brace the locals go in reverse order: element, part, clone, then doc.
      clone->Parse("{}");
    }
    balanced = ThreadHoldsNoCom();
  }).join();
  EXPECT_TRUE(balanced);
}

TEST(ScriptJsonThreads, WorksInAThreadOfTheMultithreadedApartment) {
  bool ok = false;
  bool balanced = false;
  std::thread([&] {
    // A failed ASSERT leaves only this lambda; both flags then stay false and the checks after the
    // join fail too.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      auto doc = NewScriptJson();
      ok = doc->Parse(R"({"message":"m"})") && doc->GetText("message") == "m";
    }
    CoUninitialize();  // the thread's own initialisation; the documents took none
    balanced = ThreadHoldsNoCom();
  }).join();
  EXPECT_TRUE(ok);
  EXPECT_TRUE(balanced);
}

}  // namespace
