// The page's script names the viewer's keys by the program's numbers and
// passes its query as the program's own options: held here to the enum and
// the option table, so that a key or an option renamed or added on one side
// cannot leave the page pressing another key or giving an unknown option.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "main/options.h"
#include "platform/platform.h"

namespace intro {
namespace {

// The page's parts, joined in the build's order.
std::string PageScript() {
  std::vector<std::filesystem::path> parts;
  for (const auto& entry : std::filesystem::directory_iterator(PAGE_PARTS_DIR))
    if (entry.path().extension() == ".js") parts.push_back(entry.path());
  std::sort(parts.begin(), parts.end());
  std::string text;
  for (const auto& part : parts) {
    std::ifstream in(part);
    std::ostringstream s;
    s << in.rdbuf();
    text += s.str();
  }
  return text;
}

// The body of `const NAME = { ... };` in the script.
std::string ObjectLiteral(const std::string& script, const std::string& name) {
  const std::string head = "const " + name + " = {";
  const auto begin = script.find(head);
  if (begin == std::string::npos) return "";
  const auto end = script.find("};", begin);
  return script.substr(begin + head.size(), end - begin - head.size());
}

std::map<std::string, std::string> Entries(const std::string& literal, const std::string& value) {
  std::map<std::string, std::string> entries;
  const std::regex entry("'?([A-Za-z-]+)'?:\\s*(" + value + ")");
  for (auto it = std::sregex_iterator(literal.begin(), literal.end(), entry); it != std::sregex_iterator(); ++it)
    entries[(*it)[1]] = (*it)[2];
  return entries;
}

const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& e : OptionTable())
    if (e.name == name) return &e;
  return nullptr;
}

TEST(PageScript, NumbersTheKeysAsTheViewerDoes) {
  const struct {
    const char* name;
    ViewerKey key;
  } kKeys[] = {
      {"Pause", ViewerKey::Pause},     {"Step", ViewerKey::Step},
      {"NextScene", ViewerKey::NextScene}, {"Forward", ViewerKey::Forward},
      {"Back", ViewerKey::Back},       {"Restart", ViewerKey::Restart},
      {"Screenshot", ViewerKey::Screenshot}, {"VolumeUp", ViewerKey::VolumeUp},
      {"VolumeDown", ViewerKey::VolumeDown}, {"Mute", ViewerKey::Mute},
      {"Info", ViewerKey::Info},       {"Quit", ViewerKey::Quit},
      {"SeekTo", ViewerKey::SeekTo},
      {"Look", ViewerKey::Look},
      {"Help", ViewerKey::Help},
      {"StepBack", ViewerKey::StepBack},
      {"PreviousScene", ViewerKey::PreviousScene},
      {"Slower", ViewerKey::Slower},   {"Faster", ViewerKey::Faster},
  };
  // Every key up to the last has its line above.
  static_assert(std::size(kKeys) == static_cast<std::size_t>(kLastViewerKey) + 1);
  const auto page = Entries(ObjectLiteral(PageScript(), "Key"), "\\d+");
  ASSERT_EQ(page.size(), std::size(kKeys)) << "the page's Key table has other keys";
  for (const auto& k : kKeys) {
    ASSERT_TRUE(page.count(k.name)) << "the page has no key " << k.name;
    EXPECT_EQ(page.at(k.name), std::to_string(static_cast<int>(k.key))) << k.name;
  }
}

TEST(PageScript, GivesOnlyTheProgramsOptions) {
  const std::string script = PageScript();
  const auto query = Entries(ObjectLiteral(script, "kOptions"), "'value'|'flag'");
  ASSERT_GE(query.size(), 5u) << "the page's kOptions table is not found";
  for (const auto& [name, kind] : query) {
    const OptionEntry* option = FindOption("--" + name);
    ASSERT_TRUE(option) << "?" << name << " is no option of the program";
    EXPECT_EQ(kind == "'value'", !option->value.empty()) << "?" << name << " is " << kind;
  }
  // Every option the script writes out itself into the arguments (the
  // list's first entry, or a push; CSS properties look alike elsewhere).
  const std::regex named("(?:push\\(|\\[)'--([a-z-]+)'");
  int count = 0;
  for (auto it = std::sregex_iterator(script.begin(), script.end(), named); it != std::sregex_iterator(); ++it, ++count)
    EXPECT_TRUE(FindOption("--" + (*it)[1].str())) << (*it)[0] << " is no option of the program";
  EXPECT_GE(count, 2) << "the script names --module and --record";
}

}  // namespace
}  // namespace intro
