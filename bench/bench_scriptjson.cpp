// Reading a platform reply as the broadcast workers do: Parse the reply and
// read its "message" member. ScriptJson (a new script engine per Parse) side by
// side with JsonDocument::Parse + GetString of the same reply. A Windows
// console program, run under Wine by bench/run.sh --wine; it times itself and
// prints one line per figure.
//
//   bench_scriptjson.exe [replies]   (default 400 replies through ScriptJson)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "json/json_document.h"
#include "scriptjson/script_json.h"

namespace {

// The platform's rate-limit answer, which makes a worker send again.
const std::string kReply = R"({"code":22007,"message":"接口调用超过频率限制","data":null})";
const std::string kMessage = "接口调用超过频率限制";

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Seconds per reply of body(), run n times after a few warm-up runs.
template <typename Body>
double PerReply(int n, Body body) {
  for (int i = 0; i < 3; ++i) body();
  const double start = Now();
  for (int i = 0; i < n; ++i) body();
  return (Now() - start) / n;
}

bool failed = false;

void Check(bool ok) {
  if (!ok) failed = true;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 400;
  if (argc > 1) n = std::max(1, std::atoi(argv[1]));

  auto worker = tovrel::NewScriptJson();
  if (worker->GetEngine().empty()) {
    std::printf("bench_scriptjson: no script engine\n");
    return 1;
  }
  const double script = PerReply(n, [&] {
    Check(worker->Parse(kReply));
    Check(worker->GetText("message") == kMessage);
  });
  worker.reset();

  // A worker thread's whole life: its own instance for one reply.
  const double scriptWithInstance = PerReply(n / 4 + 1, [&] {
    auto doc = tovrel::NewScriptJson();
    Check(doc->Parse(kReply));
    Check(doc->GetText("message") == kMessage);
  });

  const int nativeRuns = n * 250;
  const double native = PerReply(nativeRuns, [&] {
    tovrel::JsonDocument doc;
    Check(doc.Parse(kReply));
    Check(doc.GetString("message") == kMessage);
  });

  std::printf("reply: %d bytes\n", static_cast<int>(kReply.size()));
  std::printf("ScriptJson Parse+GetText:                 %9.3f ms per reply (%d replies)\n", script * 1e3, n);
  std::printf("NewScriptJson+Parse+GetText+destroy:      %9.3f ms per reply (%d replies)\n", scriptWithInstance * 1e3,
              n / 4 + 1);
  std::printf("JsonDocument::Parse+GetString:            %9.3f us per reply (%d replies)\n", native * 1e6, nativeRuns);
  std::printf("ratio ScriptJson / JsonDocument:          %9.0f\n", script / native);
  std::printf("target: ScriptJson under 2 ms per reply:  %s\n", script < 2e-3 ? "met" : "NOT MET");
  if (failed) {
    std::printf("bench_scriptjson: a reply was not read back correctly\n");
    return 1;
  }
  return 0;
}
