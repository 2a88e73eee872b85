// The real Tovrel.dll loaded as the host loads it: exports, Init's buffers,
// the message entry points on bad input, and the Enable sequence on real files.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "plugin_module.h"
#include "support/test_support.h"
#include "version.h"

namespace {

using testsupport::DllPath;
using testsupport::ExeDirectory;

// Init takes its buffers as 32-bit integers. The cast keeps the full address only in a 32-bit
// process, which the assembly below requires as well.
std::int32_t Address(void* p) { return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Calls a function with `count` zero arguments pushed and measures how many
// bytes of them the callee removed from the stack: the stdcall contract. The
// operands live in globals so that the assembly addresses them absolutely,
// not relative to the stack pointer it moves.
void* volatile g_target = nullptr;
// Volatile makes the compiler really store the count before the assembly reads it, and really load
// the two stack pointers after the assembly has written them.
volatile std::uint32_t g_count = 0;
volatile std::uint32_t g_espBefore = 0;
volatile std::uint32_t g_espAfter = 0;

// The stack grows downwards, so whatever the callee pops raises the pointer. With three arguments
// a stdcall function returns with it 12 bytes higher than just before the call, while a
// C-convention function returns with it unchanged and gives 0.
std::uint32_t BytesRemovedByCallee(FARPROC function, std::uint32_t count) {
  g_target = reinterpret_cast<void*>(function);
  g_count = count;
  // The original stack pointer is kept in esi, which a callee must preserve, and is restored from
  // there whichever convention the function follows. The jecxz skips the push loop for a count of
  // zero; without it, loop would decrement 0 to 0xFFFFFFFF and go on pushing.
  asm volatile(
      "movl %%esp, %%esi\n\t"
      "movl %[count], %%ecx\n\t"
      "jecxz 2f\n"
      "1:\n\t"
      "pushl $0\n\t"
      "loop 1b\n"
      "2:\n\t"
      "movl %%esp, %[before]\n\t"
      "call *%[target]\n\t"
      "movl %%esp, %[after]\n\t"
      "movl %%esi, %%esp\n\t"
      : [before] "=m"(g_espBefore), [after] "=m"(g_espAfter)
      : [target] "m"(g_target), [count] "m"(g_count)
      : "eax", "ecx", "edx", "esi", "memory", "cc");
  return g_espAfter - g_espBefore;
}

// Loads the DLL anew for each test, so the tests start from a plug-in that has not been
// initialised and has no data folder.
class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataRoot_ = ExeDirectory() + L"\\插件数据";
    testsupport::RemoveTree(dataRoot_);
    std::string error;
    ASSERT_TRUE(plugin_.Load(DllPath(), error)) << error;
  }
  void TearDown() override {
    // The module is unloaded before the folder is deleted, so the plug-in can no longer be using
    // files in it.
    plugin_.Unload();
    testsupport::RemoveTree(dataRoot_);
  }
  const host::PluginExports& e() { return plugin_.exports(); }
  std::wstring DataFolder() { return dataRoot_ + L"\\Tovrel\\"; }

  // Runs Init for tests that need only its effect on the plug-in; the two buffers receive the
  // texts and are then dropped.
  void InitWith(const char* table) {
    char name[256];
    char description[256];
    e().Init(Address(name), Address(description), table);
  }

  host::PluginModule plugin_;
  std::wstring dataRoot_;
};

// The export table names exactly the ten entry points, undecorated.
TEST_F(ExportsTest, ExportsTheTenEntryPointsByPlainName) {
  // A module handle is the address at which the image is mapped, so the relative addresses in its
  // headers become pointers by adding base.
  auto* base = reinterpret_cast<const unsigned char*>(plugin_.handle());
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::set<std::string> found;
  // AddressOfNames leads to an array of relative addresses, one for each name. Comparing complete
  // sets catches a missing export, an extra one and a decorated form such as "_Init@12".
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) found.insert(reinterpret_cast<const char*>(base + names[i]));
  const std::set<std::string> expected = {"Init",       "Uninit",           "Setting",    "Enable",
                                          "Disable",    "GetPluginVersion", "onEventMsg", "onFriendMsg",
                                          "onGroupMsg", "onGuildMsg"};
  EXPECT_EQ(found, expected);
}

// Explorer's file properties: the version of version.h and the description.
TEST_F(ExportsTest, CarriesAVersionResource) {
  const std::wstring path = DllPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const DWORD major_minor = (TOVREL_VERSION_MAJOR << 16) | TOVREL_VERSION_MINOR;
  EXPECT_EQ(fixed->dwFileVersionMS, major_minor);
  EXPECT_EQ(fixed->dwProductVersionMS, major_minor);
  wchar_t* description = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080404B0\\FileDescription",
                             reinterpret_cast<void**>(&description), &length));
  EXPECT_EQ(std::wstring(description), L"向全部群推送主动消息");
}

// Every export removes its own arguments (stdcall), all of them null or 0 here.
TEST_F(ExportsTest, EachExportRemovesItsArgumentsFromTheStack) {
  const struct {
    const char* name;
    std::uint32_t arguments;
  } exports[] = {{"Init", 3},       {"Uninit", 0},      {"Enable", 0},     {"Disable", 0},    {"GetPluginVersion", 0},
                 {"onEventMsg", 7}, {"onFriendMsg", 7}, {"onGroupMsg", 8}, {"onGuildMsg", 10}};
  for (const auto& e : exports) {
    // Functions are looked up by name and called without their real signature, since only the
    // stack movement matters here. onGroupMsg, for example, has 8 arguments and must remove 32
    // bytes.
    const FARPROC function = GetProcAddress(plugin_.handle(), e.name);
    ASSERT_NE(function, nullptr) << e.name;
    EXPECT_EQ(BytesRemovedByCallee(function, e.arguments), 4 * e.arguments) << e.name;
  }
  // The measurement itself: a C-convention function leaves its argument.
  const FARPROC cdeclAbs = GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "abs");
  ASSERT_NE(cdeclAbs, nullptr);
  EXPECT_EQ(BytesRemovedByCallee(cdeclAbs, 1), 0u);
}

// Both buffers are prefilled with a marker byte, so a write past the terminator shows up as a
// changed byte.
TEST_F(ExportsTest, InitWritesNameAndDescriptionAndNothingBeyond) {
  std::array<char, 300> name;
  std::array<char, 300> description;
  name.fill('\x5A');
  description.fill('\x5A');
  EXPECT_EQ(e().Init(Address(name.data()), Address(description.data()), "{}"), 1);

  // The explicit length of 7 keeps the terminator in the string, so the comparison covers it too.
  const std::string expectedName("Tovrel", 7);  // with its terminator
  EXPECT_EQ(std::string(name.data(), 7), expectedName);
  for (size_t i = 7; i < name.size(); ++i) ASSERT_EQ(name[i], '\x5A') << "name byte " << i;

  const std::string expectedDescription = std::string("向全部群推送主动消息") + '\0';
  // Ten characters of two bytes each in GBK plus the terminator make 21. The check also guards the
  // encoding of this source: in UTF-8 the same text would take 31 bytes.
  ASSERT_EQ(expectedDescription.size(), 21u);
  EXPECT_EQ(std::string(description.data(), 21), expectedDescription);
  for (size_t i = 21; i < description.size(); ++i) ASSERT_EQ(description[i], '\x5A') << "description byte " << i;
}

// The table argument may be null or empty: Init still reports 1 and fills both buffers.
TEST_F(ExportsTest, InitWithNullOrEmptyTableWritesBuffersAndSucceeds) {
  for (const char* table : {static_cast<const char*>(nullptr), ""}) {
    char name[256] = {};
    char description[256] = {};
    EXPECT_EQ(e().Init(Address(name), Address(description), table), 1);
    EXPECT_STREQ(name, "Tovrel");
    EXPECT_STREQ(description, "向全部群推送主动消息");
  }
  // Null buffers are skipped rather than written.
  EXPECT_EQ(e().Init(0, 0, "{}"), 1);
}

TEST_F(ExportsTest, MessageEntryPointsTakeNullTextsAndAnswerZero) {
  // Before Init and Enable, and after.
  for (int round = 0; round < 2; ++round) {
    // The first round runs on a plug-in that was only loaded. Init and Enable at the end of that
    // round prepare the state for the second.
    EXPECT_EQ(e().onGroupMsg(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(e().onFriendMsg(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(e().onEventMsg(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(e().onEventMsg("a", "b", "c", "d", "e", "f", "g"), 0);
    EXPECT_EQ(e().onGuildMsg(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(e().onGuildMsg("1", "2", "3", "4", "5", "6", "7", "8", "9", "10"), 0);
    InitWith("{}");
    e().Enable();
  }
}

TEST_F(ExportsTest, GetPluginVersionIsStable) {
  const char* first = e().GetPluginVersion();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, TOVREL_VERSION_TEXT);
  InitWith("{}");
  const char* second = e().GetPluginVersion();
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, TOVREL_VERSION_TEXT);
}

// Covers Disable, Enable and Uninit before any Init, then each call made twice in a row.
TEST_F(ExportsTest, LifecycleCallsInAnyOrderDoNotFail) {
  e().Disable();
  e().Enable();  // before Init: no data folder, nothing created
  EXPECT_FALSE(testsupport::Exists(dataRoot_));
  e().Uninit();
  InitWith("{}");
  InitWith("{}");
  e().Enable();
  e().Enable();
  e().Disable();
  e().Disable();
  e().Uninit();
  e().Uninit();
}

TEST_F(ExportsTest, EnableCreatesTheDataFolderOfAFreshInstallation) {
  InitWith("{}");
  // Init alone must not create the folder; this makes sure that the directory found afterwards
  // comes from Enable.
  ASSERT_FALSE(testsupport::Exists(dataRoot_));
  e().Enable();
  EXPECT_TRUE(testsupport::IsDirectory(DataFolder()));
}

}  // namespace
