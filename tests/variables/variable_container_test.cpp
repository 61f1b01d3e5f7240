// The five-section session variable store: names, packed and dump texts.
#include "variables/variable_container.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

using tList = std::vector<std::string>;

// The cut is at the first dot, so further dots belong to the variable name: User.a.b gives User
// and a.b. A name without a dot and one that starts with a dot both give an empty section.
TEST(VariableContainer, SplitName) {
  using tSplit = std::pair<std::string_view, std::string_view>;
  EXPECT_EQ(tVariableContainer::SplitName("InCall.AON"), tSplit("InCall", "AON"));
  EXPECT_EQ(tVariableContainer::SplitName("Note"), tSplit("", "Note"));
  EXPECT_EQ(tVariableContainer::SplitName("User.a.b"), tSplit("User", "a.b"));
  EXPECT_EQ(tVariableContainer::SplitName(".x"), tSplit("", "x"));
}

TEST(VariableContainer, FindSectionMatchesExactly) {
  tVariableContainer Store;
  for (const char* Name : {"System", "InCall", "OutCall", "User", "Tar"}) {
    ASSERT_NE(Store.FindSection(Name, true), nullptr) << Name;
    EXPECT_EQ(Store.FindSection(Name, true)->Name(), Name);
  }
  // With true an unknown section gives null; with false the lookup falls back to User. Case and a
  // trailing blank both count, so "Tar " is not Tar.
  for (const char* Name : {"incall", "INCALL", "", "Foo", "Tar "}) {
    EXPECT_EQ(Store.FindSection(Name, true), nullptr) << Name;
    EXPECT_EQ(Store.FindSection(Name, false), &Store.User()) << Name;
  }
}

TEST(VariableContainer, KeysOfFullNames) {
  tVariableContainer Store;
  Store.SetValue("InCall.AON", "123");
  EXPECT_EQ(Store.GetValue("InCall.aon"), "123");
  EXPECT_EQ(Store.GetValue("incall.AON"), "");  // looks in User under the whole name
  Store.SetValue("incall.AON", "9");
  // When the prefix is no known section, the variable goes to User under its undivided name, dot
  // included.
  EXPECT_EQ(Store.User().Values(), tList{"incall.AON=9"});
  EXPECT_EQ(Store.InCall().Values(), tList{"AON=123"});

  // User.Note and Note are one variable; Extra.Note is another.
  Store.SetValue("User.Note", "1");
  EXPECT_EQ(Store.GetValue("Note"), "1");
  Store.SetValue("note", "2");
  EXPECT_EQ(Store.GetValue("User.Note"), "2");
  Store.SetValue("Extra.Note", "3");
  EXPECT_EQ(Store.GetValue("Note"), "2");
  EXPECT_EQ(Store.User().GetValue("Extra.Note"), "3");

  Store.SetValue("Tar.Номер"_cp1251, "5");
  EXPECT_EQ(Store.GetValue("Tar.НОМЕР"_cp1251), "5");

  EXPECT_TRUE(Store.HasValue("InCall.AON"));
  Store.SetValue("InCall.AON", "");
  EXPECT_FALSE(Store.HasValue("InCall.AON"));
  EXPECT_TRUE(Store.InCall().Values().empty());
}

TEST(VariableContainer, PackedText) {
  tVariableContainer Store;
  // All five sections are written in a fixed order, empty ones too, so applying this text to
  // another store also clears what that store held there.
  EXPECT_EQ(Store.GetPackedText(), "System=,InCall=,OutCall=,User=,Tar=");
  Store.SetValue("InCall.AON", "5");
  // 414F4E3D35 is the bytes of AON=5 in hex.
  EXPECT_EQ(Store.GetPackedText(), "System=,InCall=414F4E3D35,OutCall=,User=,Tar=");

  // Everything comes back through the packed text, whatever the values hold.
  Store.SetValue("System.Quote", "say \"hi\", then go");
  Store.SetValue("User.Имя"_cp1251, "Пётр Ёлкин"_cp1251);
  // A single blank is a value, not an empty one, so the variable is stored and not deleted.
  Store.SetValue("Extra.Note", " ");
  Store.SetValue("Tar.NumberA", "=,");
  const std::string Packed = Store.GetPackedText();
  // Hex keeps quotes, commas and "=" inside values from being mistaken for the separators between
  // sections. The cast is needed because isalnum is undefined for a negative char.
  for (char C : Packed)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(C)) || C == '=' || C == ',');
  tVariableContainer Copy;
  Copy.ApplyPackedText(Packed);
  EXPECT_EQ(Copy.Flatten(), Store.Flatten());
}

TEST(VariableContainer, ZeroByteInAValueKeepsTheVariableWhole) {
  tVariableContainer Store;
  // The length 6 keeps the text after the zero byte in the string. Comma text ends at a zero, so
  // the reader has to drop that byte while decoding the hex; otherwise the value would come back
  // as just "a".
  Store.SetValue("InCall.X", std::string("a\0 b,c", 6));
  tVariableContainer Copy;
  Copy.ApplyPackedText(Store.GetPackedText());
  EXPECT_EQ(Copy.InCall().Values(), tList{"X=a b,c"});  // the zero itself is dropped
}

TEST(VariableContainer, ApplyPackedTextReplacesNamedSections) {
  tVariableContainer Store;
  Store.SetValue("InCall.AON", "5");
  Store.SetValue("InCall.Category", "3");
  Store.SetValue("User.Keep", "1");
  Store.SetValue("Tar.Keep", "1");

  // The section is replaced as a whole, so Category goes although the text never mentions it.
  // Sections the text does not name stay as they were.
  Store.ApplyPackedText("InCall=414F4E3D39");  // AON=9
  EXPECT_EQ(Store.InCall().Values(), tList{"AON=9"});
  EXPECT_EQ(Store.User().Values(), tList{"Keep=1"});

  // An item that names no section replaces User, lower-case section names included.
  Store.ApplyPackedText("Foo=583D31");  // X=1
  EXPECT_EQ(Store.User().Values(), tList{"X=1"});
  // No hex after "=" means an empty section, and as incall is not a known name, it is User that
  // gets emptied.
  Store.ApplyPackedText("incall=");
  EXPECT_TRUE(Store.User().Values().empty());
  EXPECT_EQ(Store.InCall().Values(), tList{"AON=9"});

  // An item without "=" names no section and changes nothing.
  Store.ApplyPackedText("InCall");
  EXPECT_EQ(Store.InCall().Values(), tList{"AON=9"});
  EXPECT_EQ(Store.Tar().Values(), tList{"Keep=1"});
}

TEST(VariableContainer, MergeKeepsVariablesTheTextDoesNotDefine) {
  tVariableContainer Store;
  Store.SetValue("InCall.AON", "5");
  Store.SetValue("InCall.Category", "3");
  // Only the first dot splits the name, so this is Extra.Note in User.
  Store.SetValue("User.Extra.Note", "n");
  Store.SetValue("Tar.Id", "7");

  tVariableContainer Other;
  Other.SetValue("InCall.AON", "9");
  Other.SetValue("User.New", "1");
  // The packed text names all five sections, with Tar empty. Applying it would clear Tar, but
  // merging leaves Id=7 in place.
  Store.MergePackedText(Other.GetPackedText());

  EXPECT_EQ(Store.InCall().Values(), (tList{"AON=9", "Category=3"}));
  // Variables from the text come first, and those only the store had follow them, so New precedes
  // the older Extra.Note.
  EXPECT_EQ(Store.User().Values(), (tList{"New=1", "Extra.Note=n"}));
  EXPECT_EQ(Store.Tar().Values(), tList{"Id=7"});

  // An empty text holds no items, so no section is touched.
  Store.MergePackedText("");
  EXPECT_EQ(Store.InCall().Values(), (tList{"AON=9", "Category=3"}));
}

TEST(VariableContainer, DumpTextAndFlatten) {
  tVariableContainer Store;
  Store.SetValue("InCall.AON", "5");
  // Each section is framed by its name with "->" and a closing "<-", even when empty, and its
  // lines carry the section prefix.
  EXPECT_EQ(Store.GetDumpText(),
            "System->\r\n<-\r\n"
            "InCall->\r\nInCall.AON=5\r\n<-\r\n"
            "OutCall->\r\n<-\r\n"
            "User->\r\n<-\r\n"
            "Tar->\r\n<-\r\n");

  Store.SetValue("Tar.B", "2");
  Store.SetValue("System.A", "1");
  Store.SetValue("Note", "3");
  // The order is that of the sections, not of the SetValue calls, and the bare Note comes out with
  // its full name User.Note.
  const tList Expected{"System.A=1", "InCall.AON=5", "User.Note=3", "Tar.B=2"};
  EXPECT_EQ(Store.Flatten(), Expected);
  EXPECT_EQ(Store.Flatten(), Expected);  // refilled, not appended to
}

}  // namespace
