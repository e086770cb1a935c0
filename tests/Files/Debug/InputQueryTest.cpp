// The dialogs over a fake back end: asynchronous dialogs show one at a time, oldest first, and
// answer through event 63 maps in order; the modal entry and question dialogs give their
// answers to the built-ins; the back end for runs without a display answers as cancelled.
#include "Files/Debug/InputQuery.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/DataStructuresMap.h"
#include "Support/LogCapture.h"
#include "host/dialog/Dialog.h"
#include "host/dialog/null/NullDialog.h"

namespace {

// Shows nothing: records what it was asked to show and answers from a script.
class CFakeDialog final : public IDialogBackend {
 public:
  const char* Name() const override { return "fake"; }
  bool Start() override { return true; }
  void Stop() override {}
  // Answers at once instead of blocking, so a test must queue the answer before it calls a modal
  // built-in.
  DialogAnswer RunModal(const DialogRequest& request) override {
    shown.push_back(request.prompt);
    return Take();
  }
  void Open(const DialogRequest& request) override {
    shown.push_back(request.prompt);
    open = true;
  }
  // With no scripted answer the dialog stays open and the caller has to poll again, which lets a
  // test hold a request pending. `open` is cleared before the answer is handed over, so one Open
  // gives at most one answer.
  bool Poll(DialogAnswer& answer) override {
    if (!open || answers.empty()) return false;
    open = false;
    answer = Take();
    return true;
  }
  bool ChooseFile(const FileDialogRequest& request, std::string* path) override {
    // Recorded before the cancel check, so a cancelled request is kept too. An empty `chosen`
    // stands for cancel and leaves *path untouched.
    files.push_back(request);
    if (chosen.empty()) return false;
    *path = chosen;
    return true;
  }
  DialogAnswer Take() {
    // An empty script gives a default DialogAnswer, as front() on an empty deque would be
    // undefined behaviour.
    if (answers.empty()) return {};
    DialogAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<std::string> shown;
  std::deque<DialogAnswer> answers;
  std::vector<FileDialogRequest> files;
  std::string chosen;
  bool open = false;
};

// Every event 63 of one asynchronous pass, as "key=value" texts in the map's key order given.
std::vector<std::string> Pass(std::initializer_list<const char*> keys) {
  std::vector<std::string> events;
  Async_ProcessRequests([&](int32_t eventNumber) {
    // The map is looked up inside the callback, for each event anew, and its values are copied
    // into text there, so nothing returned by Pass points into it.
    CDS_Map* const map = DsMap_Get(Async_LoadMap());
    if (eventNumber != ASYNC_EVENT_DIALOG || !map) return;
    std::string text;
    for (const char* name : keys) {
      ScriptValue key = {};
      ScriptValue_InitString(&key, name);
      const DsMapPair* const pair = map->Find(key);
      // Only the lookup key is freed; `pair` points at the map's own entry, which is read below.
      ScriptValue_FreeToUndefined(&key);
      text += std::string(name) + "=";
      if (!pair) {
        text += "(none) ";
      } else if (pair->value.Kind() == VALUE_REAL) {
        char number[32];
        // %g drops trailing zeros, so 1.0 reads "1 " and 12.5 reads "12.5 ". The space ends each
        // entry, which is why the expected texts end in one.
        std::snprintf(number, sizeof number, "%g ", pair->value.real);
        text += number;
      } else {
        text += std::string(ScriptValue_GetStringText(&pair->value)) + " ";
      }
    }
    events.push_back(text);
  });
  return events;
}

class InputQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<CFakeDialog>();
    // Borrowed before the move gives the fake away; the tests use it to script answers and to read
    // what was shown.
    m_fake = fake.get();
    HostDialog_UseBackend(std::move(fake));
  }
  void TearDown() override {
    // Drops requests a failed test may have left, before the back end goes, so they do not reach
    // the next test's fake.
    Async_ForgetRequests();
    EXPECT_EQ(0, InputQuery_PendingCount());
    HostDialog_Stop();
  }
  CFakeDialog* m_fake = nullptr;
};

using Body = void (*)(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*);

// Calls a built-in with string arguments and no instances. The arguments are freed here after the
// call; a string result is the caller's to free.
ScriptValue CallWithTexts(Body body, std::initializer_list<const char*> texts) {
  std::vector<ScriptValue> args;
  for (const char* text : texts) {
    ScriptValue value{};
    ScriptValue_InitString(&value, text);
    args.push_back(value);
  }
  ScriptValue result{};
  // Starts as undefined, so a built-in that sets nothing is seen as undefined and not as a zeroed
  // value.
  result.kind = VALUE_UNDEFINED;
  body(result, nullptr, nullptr, int(args.size()), args.data());
  for (ScriptValue& a : args) ScriptValue_FreeToUndefined(&a);
  return result;
}

TEST_F(InputQueryTest, TwoAsyncEntriesShowInTurnAndAnswerInOrder) {
  const int32_t first = InputQuery_GetStringAsync("Game", "first?", "");
  const int32_t second = InputQuery_GetStringAsync("Game", "second?", "");
  EXPECT_NE(first, second);
  // The first dialog opens within the request itself, before any pass.
  EXPECT_EQ(std::vector<std::string>{"first?"}, m_fake->shown) << "the second waits for the first";
  EXPECT_TRUE(Pass({"id"}).empty()) << "nothing answered yet";

  m_fake->answers.push_back({true, "12.5", ""});
  // This one pass both delivers the first answer and opens the second dialog, as the next check
  // shows. The script is empty again by then, so the second stays unanswered.
  EXPECT_EQ(std::vector<std::string>{"id=" + std::to_string(first) + " status=1 result=12.5 value=12.5 "},
            Pass({"id", "status", "result", "value"}));
  EXPECT_EQ((std::vector<std::string>{"first?", "second?"}), m_fake->shown);
  // A cancel discards what was typed: the result is empty and the value 0, not "typed".
  m_fake->answers.push_back({false, "typed", ""});
  EXPECT_EQ(std::vector<std::string>{"id=" + std::to_string(second) + " status=0 result= value=0 "},
            Pass({"id", "status", "result", "value"}));
  EXPECT_EQ(0, InputQuery_PendingCount());
}

// Each request is answered and delivered before the next is made, so every Pass returns exactly
// one event.
TEST_F(InputQueryTest, QuestionsMessagesAndLogins) {
  InputQuery_ShowQuestionAsync("Game", "sure?");
  m_fake->answers.push_back({true, "", ""});
  EXPECT_EQ(std::vector<std::string>{"status=1 result=1 value=1 "}, Pass({"status", "result", "value"}));
  InputQuery_ShowMessageAsync("Game", "hello");
  m_fake->answers.push_back({true, "", ""});
  EXPECT_EQ(std::vector<std::string>{"status=1 "}, Pass({"status"}));
  InputQuery_GetLoginAsync("me", "secret");
  m_fake->answers.push_back({true, "ab", "pw"});
  // An accepted login reports status 3, where the other dialogs here report 1. When cancelled,
  // status is 0 and both the name and the password come back empty.
  EXPECT_EQ(std::vector<std::string>{"status=3 username=ab password=pw "}, Pass({"status", "username", "password"}));
  InputQuery_GetLoginAsync("me", "secret");
  m_fake->answers.push_back({false, "ab", "pw"});
  EXPECT_EQ(std::vector<std::string>{"status=0 username= password= "}, Pass({"status", "username", "password"}));
}

TEST_F(InputQueryTest, GetIntegerTakesTheLeadingNumberAndCancelLeavesUndefined) {
  m_fake->answers.push_back({true, "12ab", ""});
  // The text after the digits is ignored: "12ab" gives 12. A real owns no string, so this result
  // can be overwritten below without a free.
  ScriptValue result = CallWithTexts(F_GetInteger, {"how many?", "3"});
  ASSERT_EQ(VALUE_REAL, result.Kind());
  EXPECT_EQ(12.0, result.real);
  m_fake->answers.push_back({false, "", ""});
  // The default "3" is not used on a cancel: the result is undefined.
  result = CallWithTexts(F_GetInteger, {"how many?", "3"});
  EXPECT_EQ(VALUE_UNDEFINED, result.Kind());
  m_fake->answers.push_back({false, "", ""});
  // A cancelled string entry differs from the integer one: it gives an empty string, again not the
  // default, and that string has to be freed.
  result = CallWithTexts(F_GetString, {"name?", "x#y"});
  EXPECT_STREQ("", ScriptValue_GetStringText(&result));
  ScriptValue_FreeToUndefined(&result);
}

TEST_F(InputQueryTest, DefaultsAreCutOnACharacterBoundary) {
  // 8192 one-byte letters and a two-byte character make 8194 bytes. The character goes whole,
  // leaving 8192; keeping only its first byte, 0xC3, would leave invalid UTF-8.
  const std::string text = std::string(8192, 'a') + "\xC3\xA9";  // the character straddles the end
  EXPECT_EQ(8192u, InputQuery_Cut(text.c_str(), kDialogTextBytes).size());
  EXPECT_EQ("abc", InputQuery_Cut("abc", kDialogTextBytes));
}

TEST_F(InputQueryTest, FileDialogsGiveThePathWithTheSaveExtensionAndWhitelistIt) {
  m_fake->chosen = "/tmp/picture";
  // The filter text alternates names and patterns, so its four parts make two filters. The chosen
  // path has no extension and gets .png, the first pattern of the first filter.
  ScriptValue result = CallWithTexts(F_GetSaveFilename, {"Images|*.png;*.jpg|All|*.*", "shot"});
  EXPECT_STREQ("/tmp/picture.png", ScriptValue_GetStringText(&result));
  ScriptValue_FreeToUndefined(&result);
  // The path is whitelisted under its final name, with the extension added, since that is the name
  // the caller receives and will write to.
  EXPECT_TRUE(LoadSave_IsWhitelisted(WHITELIST_WRITE, "/tmp/picture.png"));
  ASSERT_EQ(1u, m_fake->files.size());
  EXPECT_TRUE(m_fake->files[0].save);
  ASSERT_EQ(2u, m_fake->files[0].filters.size());
  EXPECT_EQ("*.png;*.jpg", m_fake->files[0].filters[0].second);
  // An empty choice makes the fake report a cancel, which the built-in turns into an empty string.
  m_fake->chosen.clear();
  result = CallWithTexts(F_GetOpenFilename, {"All|*.*", ""});
  EXPECT_STREQ("", ScriptValue_GetStringText(&result)) << "cancelled";
  ScriptValue_FreeToUndefined(&result);
}

TEST(NullDialogTest, AnswersAsCancelledAndSaysSoOnce) {
  // The capture starts before the back end exists, so a line logged at any point of its life is
  // caught.
  RunnerLogCapture log;
  auto backend = NullDialog_MakeBackend();
  DialogRequest request;
  request.kind = DialogKind::Input;
  EXPECT_FALSE(backend->RunModal(request).ok);
  request.kind = DialogKind::Message;
  EXPECT_TRUE(backend->RunModal(request).ok) << "a message's only answer is OK";
  const std::string line = "DIALOG: no display to show dialogs on; each is answered as cancelled\n";
  // Two dialogs were answered, yet the text equals a single line: the notice is not repeated for
  // the second.
  EXPECT_EQ(line, log.Text());
}

}  // namespace
