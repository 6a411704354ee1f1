/*
 * Tests blocks and CALL by loading small configurations as text and running the resulting tree.
 * Requests must be set before Build, because a block claims them as its line is read; Probe then
 * adds a callback to a block's body to see what is bound during a run. Error cases expect the load
 * itself to fail and compare the text on the screen. The globals for requests, address, debug mode
 * and call depth are shared, so the fixture resets them around each test.
 */
#include "engine/block_statement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "config/config_loader.h"
#include "config/factory_test_support.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/message.h"
#include "core/run_state.h"
#include "core/statement_factory.h"
#include "core/statement_factory_for_test.h"
#include "engine/call_statement.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

using test::BuiltTree;

// True for a value a request's `@` word made for one run.
bool Is_Inline(Statement* value) {
  // The cast gives null for a value that is no data definition, such as an area, and the answer is
  // then false.
  auto* data = dynamic_cast<DataDefinition*>(value);
  return data != nullptr && data->inline_data;
}

class BlockTest : public testing::Test {
 protected:
  void SetUp() override {
    Config_Init();  // a request's `@` value is read by an internal reader
    BlockRequests.clear();
    MainAddress = NetAddress{2, 240, 100, 0};
    // The area's directory is not needed: nothing is scanned.
    DebugRun = true;
  }
  // Puts back the globals the tests touch, so that no request, address or call depth carries over
  // into the next test. The tree goes first, while the configuration state it was built on is
  // still there.
  void TearDown() override {
    if (tree.root != nullptr && tree.ok) {
      tree.root->Done();
      delete tree.root;
      tree.root = nullptr;
    }
    BlockRequests.clear();
    test::Reset_Configuration_State();
    MainAddress = NetAddress{};
    DebugRun = false;
    CallDepth = 0;
  }
  // Replaces the whole request list, with found false in each entry. Call it before Build; a
  // request added later would not enable a named block.
  void Requests(std::initializer_list<const char*> texts) {
    BlockRequests.clear();
    for (const char* t : texts) BlockRequests.push_back(BlockRequest{false, New_Str(t)});
  }
  // The configuration: an area NETMAIL, an ADDRESS definition BOSS, a
  // SYSTEM definition OWN, then `text`.
  void Build(const std::string& text) {
    // These three statements come first at the top level, so OWN is tree.Top()[2].
    // CallGivesAnOuterBindingBack relies on that order.
    std::string config =
        "FIDOAREA NETMAIL NETMAIL\nDATA ADDRESS BOSS\n#END# DATA\nDATA SYSTEM OWN\n#END# DATA\n" + text;
    test::Build_Tree(home, config, tree);
  }
  // Looks only at the top level and compares the name exactly, so it must be given as stored.
  // Returns null when there is no such block.
  BlockStatement* Block(const std::string& name) {
    for (Statement* s : tree.Top())
      if (s->code == kStmtBLOCK && s->name.view() == name) return static_cast<BlockStatement*>(s);
    return nullptr;
  }
  // Puts a statement that runs `f` first into the block's body.
  void Probe(BlockStatement* block, std::function<bool()> f) {
    struct P : Statement {
      std::function<bool()> f;
      bool Execute(Message&) override { return f(); }
    };
    auto* p = new P;
    p->Init(kStmtLOGSTRING, block->Body_Owner());
    p->f = std::move(f);
    // The body hangs below the last parameter. Linking the probe to the block itself would put it
    // in front of the parameter list instead. Once linked, it belongs to the tree.
    Statement* owner = block->Body_Owner();
    p->next_sibling = owner->first_child;
    owner->first_child = p;
  }
  // Can be called repeatedly on one tree, since each run binds its values anew.
  bool Run() {
    Message message;
    CurrentStatement = tree.root;
    return tree.root->Execute(message);
  }

  test::ScratchHome home;
  BuiltTree tree;
};

TEST_F(BlockTest, RequestsBindTheirValuesForEachRun) {
  // The first and last entries name SEND, once in lower case, so the block runs twice. NIGHT and
  // OTHER name no block here and are passed over without an error.
  Requests({"send boss netmail", "NIGHT", "OTHER", "SEND BOSS NETMAIL"});
  Build("BLOCK SEND ADDRESS DEST AREA OUT\nLOGSTRING x\n#END# BLOCK\nBLOCK\nLOGSTRING y\n#END# BLOCK\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  EXPECT_TRUE(BlockRequests[0].found);
  EXPECT_FALSE(BlockRequests[1].found);
  EXPECT_FALSE(BlockRequests[2].found);
  EXPECT_TRUE(BlockRequests[3].found);
  BlockStatement* send = Block("SEND");
  ASSERT_NE(send, nullptr);
  ASSERT_NE(send->parameters, nullptr);
  Statement* dest = send->parameters;
  Statement* out = dest->next_sibling;
  EXPECT_EQ(dest->code, kStmtADDRESS);
  EXPECT_EQ(out->code, kStmtAREA);
  EXPECT_EQ(dest->reference, nullptr);  // released after the claim
  int runs = 0;
  Probe(send, [&] {
    ++runs;
    EXPECT_NE(dest->reference, nullptr);
    EXPECT_EQ(dest->reference->name.view(), "BOSS");
    // An area parameter answers with the name of the area bound to it during the run. After the
    // release it gives its own name, OUT, as checked at the end.
    EXPECT_EQ(out->Get_Name().view(), "NETMAIL");
    return true;
  });
  LogCapture log;
  EXPECT_TRUE(Run());
  EXPECT_EQ(runs, 2);
  // One line marked @ is expected for each of the two requested runs; the unnamed block writes
  // none.
  EXPECT_EQ(log.Count("@ "), 2);
  EXPECT_EQ(log.Count("Executing Block : SEND"), 2);
  EXPECT_EQ(log.Count("   y"), 1);  // the unnamed block runs once
  EXPECT_EQ(dest->reference, nullptr);
  EXPECT_EQ(out->Get_Name().view(), "OUT");
}

TEST_F(BlockTest, TheLastRunDecides) {
  Requests({"NIGHT", "NIGHT"});
  Build("BLOCK NIGHT\n#END# BLOCK\nBLOCK IDLE\n#END# BLOCK\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  int runs = 0;
  // The first run makes runs 1 and returns false, the second makes it 2 and returns true. The
  // total is true, which also shows that the failed run did not keep the second from happening.
  Probe(Block("NIGHT"), [&] { return ++runs == 2; });
  int idle = 0;
  Probe(Block("IDLE"), [&] { return ++idle > 0; });
  EXPECT_TRUE(Run());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(idle, 0);  // named by no request
  // Starting from 1, the first run reaches 2 and succeeds while the second reaches 3 and fails, so
  // the same tree now answers false.
  runs = 1;
  EXPECT_FALSE(Run());  // the second run fails now
}

TEST_F(BlockTest, RequestErrors) {
  struct Case {
    const char* request;
    const char* shown;
  };
  // SEND wants an ADDRESS and an area. In the @ADDRESS case the inline value uses up the rest of
  // the request and leaves OUT without one; in the @NAME case the value is of the wrong kind for
  // DEST.
  const Case cases[] = {
      {"SEND", "Error mismatching parameters : SEND on Commandline"},
      {"SEND BOSS", "Error mismatching parameters : SEND on Commandline"},
      {"SEND BOSS NETMAIL EXTRA", "Error mismatching parameters : SEND on Commandline"},
      {"SEND NOSUCH NETMAIL", "Data Not Defined : NOSUCH on Commandline for Block SEND"},
      {"SEND NETMAIL NETMAIL", "Error mismatching parameters : SEND   Parameter : NETMAIL  on commandline"},
      {"SEND OWN NETMAIL", "Error mismatching parameters : SEND   Parameter : OWN  on commandline"},
      {"SEND BOSS BOSS", "Error mismatching parameters : SEND   Parameter : BOSS  on commandline"},
      {"SEND @ADDRESS 2:240/1", "Error mismatching parameters : SEND on Commandline"},
      {"SEND @NAME Joe", "Error mismatching parameters : SEND on Commandline"},
  };
  for (const Case& c : cases) {
    // Set again for each case, since every Build reads the BLOCK line afresh against the current
    // requests.
    Requests({c.request});
    Build("BLOCK SEND ADDRESS DEST AREA OUT\n#END# BLOCK\n");
    EXPECT_FALSE(tree.ok) << c.request;
    EXPECT_TRUE(tree.Shows(c.shown)) << c.request << "\n" << tree.screen;
  }
  // The inline definitions of the mismatched requests are freed: the
  // sanitizer build's leak check fails the program otherwise.
}

TEST_F(BlockTest, DeclarationErrors) {
  // FILEAREAS is accepted as a keyword, but no parameter can be made from it, so error 87 is
  // reported.
  Build("BLOCK SEND FILEAREAS X\n#END# BLOCK\n");
  EXPECT_FALSE(tree.ok);
  EXPECT_TRUE(tree.Shows("Invalid parameter :  Defining Parameters ")) << tree.screen;
  // DATA is no parameter keyword, so DATA Y is left over on the line after X has been made.
  Build("BLOCK SEND ADDRESS X DATA Y\n#END# BLOCK\n");
  EXPECT_FALSE(tree.ok);
  EXPECT_TRUE(tree.Shows("Unkown or irregular Data Definition in Block SEND")) << tree.screen;
  // The keyword has no name after it, so no parameter is made. Block_Init returns false without a
  // report of its own, and the text expected here is the one shown for a BLOCK statement that
  // could not be set up.
  Build("BLOCK SEND ADDRESS\n#END# BLOCK\n");
  EXPECT_FALSE(tree.ok);
  EXPECT_TRUE(tree.Shows("Out of Memory BLOCK")) << tree.screen;
}

TEST_F(BlockTest, InlineValueLivesForOneRun) {
  Requests({"SEND @ADDRESS 2:240/1", "SEND BOSS"});
  Build("BLOCK SEND REFERDATA DEST\n#END# BLOCK\nBLOCK ONE ADDRESS DEST\n#END# BLOCK\n");
  EXPECT_FALSE(tree.ok);  // a REFERDATA parameter takes no inline value
  Requests({"ONE @ADDRESS 2:240/1", "ONE BOSS", "TWO OWN"});
  Build("BLOCK ONE ADDRESS DEST\n#END# BLOCK\nBLOCK TWO REFERDATA ANY\n#END# BLOCK\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  std::vector<std::string> seen;
  BlockStatement* one = Block("ONE");
  Probe(one, [&] {
    Statement* value = one->parameters->reference;
    // Records the code, an @ for an inline value, and the name. The inline ADDRESS has no name,
    // which gives 1000@, while the definition BOSS gives 1000BOSS.
    seen.push_back(std::to_string(value->code) + (Is_Inline(value) ? "@" : "") + value->name.get().str());
    return true;
  });
  BlockStatement* two = Block("TWO");
  Probe(two, [&] {
    seen.push_back(two->parameters->reference->name.get().str());
    return true;
  });
  EXPECT_TRUE(Run());
  // Both runs of ONE come before TWO, because blocks run in configuration order and requests only
  // order the runs within one block. TWO shows a REFERDATA parameter taking a SYSTEM definition.
  EXPECT_EQ(seen, (std::vector<std::string>{"1000@", "1000BOSS", "OWN"}));
  // Made for the run and gone after it (freed: the leak check sees it).
  EXPECT_EQ(one->parameters->reference, nullptr);
}

TEST_F(BlockTest, CallBindsRunsAndUnbinds) {
  // The second CALL writes its arguments with leading marks; the probe expects them to reach the
  // same BOSS and NETMAIL as the plain names.
  Build(
      "BLOCK SEND ADDRESS DEST AREA OUT\n#END# BLOCK\n"
      "CALL SEND BOSS NETMAIL\nCALL SEND &!~BOSS #NETMAIL\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  BlockStatement* send = Block("SEND");
  EXPECT_FALSE(send->enabled);
  int runs = 0;
  Probe(send, [&] {
    ++runs;
    EXPECT_EQ(send->parameters->reference->name.view(), "BOSS");
    EXPECT_EQ(send->parameters->next_sibling->Get_Name().view(), "NETMAIL");
    return true;
  });
  LogCapture log;
  EXPECT_TRUE(Run());
  EXPECT_EQ(runs, 2);  // a block no request names runs for CALL
  EXPECT_EQ(log.Count("Executing Block"), 0);
  EXPECT_EQ(send->parameters->reference, nullptr);
}

TEST_F(BlockTest, CallErrors) {
  struct Case {
    const char* config;
    const char* shown;
  };
  // All of these fail while loading, with nothing run. LATER stands below the CALL that names it
  // and is not found. In the last case A has no value yet, so its declared kind, ADDRESS, is what
  // fails to fit the SYSTEM parameter S.
  const Case cases[] = {
      {"CALL\n", "DataName Missing on Statement : CALL"},
      {"CALL LATER\nBLOCK LATER\n#END# BLOCK\n", "Block Not Defined : LATER"},
      {"CALL BOSS\n", "Block Not Defined : BOSS"},
      {"BLOCK SEND ADDRESS DEST AREA OUT\n#END# BLOCK\nCALL SEND BOSS\n",
       "Error mismatching parameters :  Parameter count mismatch"},
      {"BLOCK SEND ADDRESS DEST\n#END# BLOCK\nCALL SEND BOSS BOSS\n",
       "Error mismatching parameters :  Parameter count mismatch"},
      {"BLOCK SEND ADDRESS DEST AREA OUT\n#END# BLOCK\nCALL SEND NETMAIL BOSS\n",
       "Error mismatching parameters : DEST <-> NETMAIL"},
      {"BLOCK SEND ADDRESS DEST\n#END# BLOCK\nCALL SEND NOSUCH\n", "Data Not Defined : NOSUCH"},
      {"BLOCK SEND ADDRESS DEST\n#END# BLOCK\nCALL SEND @NOSUCH 2:240/1\n", "Data Not Defined : @NOSUCH"},
      {"BLOCK INNER SYSTEM S\n#END# BLOCK\nBLOCK OUTER ADDRESS A\nCALL INNER A\n#END# BLOCK\n",
       "Error mismatching parameters : S <-> A"},
  };
  for (const Case& c : cases) {
    Build(c.config);
    EXPECT_FALSE(tree.ok) << c.config;
    EXPECT_TRUE(tree.Shows(c.shown)) << c.config << "\n" << tree.screen;
  }
}

TEST_F(BlockTest, CallPassesParametersOnAndNestsAtMost100Deep) {
  Requests({"OUTER BOSS"});
  Build(
      "BLOCK INNER ADDRESS X\n#END# BLOCK\n"
      "BLOCK OUTER ADDRESS A\nCALL INNER A\n#END# BLOCK\n"
      "BLOCK LOOP\nLOGSTRING loop\nCALL LOOP\n#END# BLOCK\nCALL LOOP\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  BlockStatement* inner = Block("INNER");
  std::string bound;
  Probe(inner, [&] {
    // The outer block's parameter, bound to BOSS, was handed on.
    bound = inner->parameters->Get_Name().get().str();
    return true;
  });
  LogCapture log;
  // The blocks run in file order, so OUTER has already passed BOSS on to INNER when the closing
  // CALL LOOP fails. LOOP calls itself until the depth limit refuses a call, and that failure
  // travels back up to the root.
  EXPECT_FALSE(Run());
  EXPECT_EQ(bound, "BOSS");
  EXPECT_EQ(log.Count("   loop"), 100);
  EXPECT_EQ(log.Count("!"), 1);
  EXPECT_EQ(log.Count("   CALL nested too deep : LOOP"), 1);
  // Each nested call has to give its level back, also when it fails.
  EXPECT_EQ(CallDepth, 0);
}

TEST_F(BlockTest, CallGivesAnOuterBindingBack) {
  Build("BLOCK R ADDRESS X\n#END# BLOCK\nCALL R BOSS\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  BlockStatement* r = Block("R");
  Statement* call = tree.Top().back();
  ASSERT_EQ(call->code, kStmtCALL);
  std::string seen;
  Probe(r, [&] {
    seen = r->parameters->reference->name.get().str();
    return true;
  });
  // As when R runs for a request and calls itself: the request's binding
  // stands again once the call is done.
  Statement* outer = tree.Top()[2];
  ASSERT_EQ(outer->name.view(), "OWN");
  // Set_Reference does not go through Block_Parameter_Fits, so OWN can be bound although a request
  // could not give a SYSTEM to an ADDRESS parameter. Its name differs from BOSS, which tells the
  // two bindings apart.
  r->parameters->Set_Reference(outer);
  Message message;
  EXPECT_TRUE(call->Execute(message));
  EXPECT_EQ(seen, "BOSS");
  EXPECT_EQ(r->parameters->reference, outer);
  // Undoes the binding made by hand above, since no request or call is going to release it.
  r->parameters->Set_Reference(nullptr);
}

}  // namespace
}  // namespace zelnor
