// The hand-written pages that list the options and settings, held to the option table:
// the man page, the settings page and the README name every option and setting, and
// none that is gone; the page's own settings store only keys the page takes.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "../support/program_run.h"
#include "run/bindings.h"
#include "run/options.h"

namespace {

using Names = std::set<std::string>;

std::string source(const std::string& path) {
    const std::string text = testrun::readFile(std::string(CAVEFLYER_SOURCE_DIR) + "/" + path);
    EXPECT_FALSE(text.empty()) << path;
    return text;
}

Names tableOptions() {
    Names names;
    for (const OptionDeclaration& d : optionDeclarations) names.emplace(d.name);
    return names;
}

Names tableSettings() {
    Names names;
    for (std::string_view n : settingNames()) names.emplace(n);
    return names;
}

// Every match of `pattern`'s first group in `text`.
Names matches(const std::string& text, const std::string& pattern) {
    Names found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
    return found;
}

// `text` from the line that starts with `from` up to the next line that starts with `to`.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find("\n" + from);
    EXPECT_NE(start, std::string::npos) << from;
    if (start == std::string::npos) return "";
    const size_t end = text.find("\n" + to, start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The man page writes a dash as "\-".
std::string unescapedRoff(std::string text) {
    for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
    return text;
}

TEST(OptionDocs, TheManPageListsEveryOptionOnceAndNoOther) {
    const std::string page = unescapedRoff(source("data/caveflyer.6"));
    const std::string options = section(page, ".SH OPTIONS", ".SH ");
    // One .TP entry per option: its name is the entry's first word.
    const std::regex entry(R"(\n\.TP\n\.B[IR]? (--[a-z-]+))");
    std::multiset<std::string> listed;
    for (auto it = std::sregex_iterator(options.begin(), options.end(), entry); it != std::sregex_iterator(); ++it)
        listed.insert((*it)[1].str());
    for (const std::string& name : tableOptions()) EXPECT_EQ(listed.count(name), 1u) << name << " in the man page's options";
    for (const std::string& name : listed) EXPECT_TRUE(tableOptions().count(name)) << name << ": no such option";
    // Wherever else the page names an option, it is one.
    for (const std::string& name : matches(page, R"((--[a-z][a-z-]*))"))
        EXPECT_TRUE(tableOptions().count(name)) << name << ": the man page names no such option";
    // Its FILES section names every setting.
    const std::string files = section(page, ".SH FILES", ".SH ");
    for (const std::string& name : tableSettings())
        EXPECT_TRUE(std::regex_search(files, std::regex("(^|[^a-z-])" + name + "([^a-z-]|$)")))
            << name << " in the man page's settings";
}

TEST(OptionDocs, TheSettingsPageListsEveryOptionAndSettingAndNoOther) {
    const std::string page = source("docs/settings.md");
    // Its table of options: one row each, the option first.
    const std::string options = section(page, "## Options", "#");
    std::multiset<std::string> rows;
    const std::regex row(R"(\n\| `(--[a-z-]+))");
    for (auto it = std::sregex_iterator(options.begin(), options.end(), row); it != std::sregex_iterator(); ++it)
        rows.insert((*it)[1].str());
    for (const std::string& name : tableOptions()) EXPECT_EQ(rows.count(name), 1u) << name << " in docs/settings.md";
    for (const std::string& name : rows) EXPECT_TRUE(tableOptions().count(name)) << name << ": no such option";
    // Its sample settings file: every setting, each a good line, and nothing else.
    const Names sample = matches(page, R"(\n    ([a-z-]+) = )");
    EXPECT_EQ(sample, tableSettings()) << "the settings in docs/settings.md's sample file";
}

// The settings page's table of actions gives each bindable action once with its default
// keys, as the bindings declare them.
TEST(OptionDocs, TheSettingsPageListsEveryActionWithItsDefaults) {
    const std::string bindings = section(source("docs/settings.md"), "## Key bindings", "#");
    std::map<std::string, std::string> rows;  // action: its keys as "a, b"
    const std::regex row(R"(\n\| ([a-z-]+) \| ([^|\n]*) \|)");
    for (auto it = std::sregex_iterator(bindings.begin(), bindings.end(), row); it != std::sregex_iterator(); ++it) {
        std::string keys = (*it)[2].str();
        std::erase(keys, '`');
        EXPECT_TRUE(rows.emplace((*it)[1].str(), keys).second) << (*it)[1].str() << " twice";
    }
    for (const BindableAction& a : bindableActions) {
        ASSERT_TRUE(rows.count(std::string(a.name))) << a.name << " in docs/settings.md";
        EXPECT_EQ(rows[std::string(a.name)], a.defaults) << a.name;
    }
    EXPECT_EQ(rows.size(), bindableActions.size());
}

// A caveflyer option a page names: a backquoted one (`--record`, `--seed 7`), or one on a
// command line of the game itself (an indented line that starts with caveflyer,
// build/caveflyer or ./play, where ./play --web is the page's server and not the game).
Names optionsNamed(const std::string& text) {
    Names found;
    const std::regex quoted(R"(`(--[a-z][a-z-]*)[^`]*`)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
    const std::regex command(R"(\n {4}(?:\S*/)?(?:caveflyer(?:\.com|\.exe)?|\./play)( [^\n]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), command); it != std::sregex_iterator(); ++it) {
        const std::string line = (*it)[1].str();
        if (line.starts_with(" --web")) continue;
        for (const std::string& name : matches(line, R"( (--[a-z][a-z-]*))")) found.insert(name);
    }
    return found;
}

TEST(OptionDocs, TheReadmeAndTheDocsNameNoOptionThatIsGone) {
    for (const char* path : {"README.md", "docs/settings.md", "docs/headless.md", "docs/web.md", "docs/windows.md",
                             "docs/install.md", "docs/agents.md"}) {
        const std::string text = source(path);
        for (const std::string& name : optionsNamed(text))
            EXPECT_TRUE(tableOptions().count(name)) << path << " names " << name << ", which is no option";
    }
}

// The page keeps some settings in the browser's storage and hands them to the program as
// address keys: each must be one the page takes.
TEST(OptionDocs, ThePagesStoredSettingsAreAddressKeysItTakes) {
    const std::string script = source("src/frontend/web/page/settings.js");
    const Names stored = matches(script, R"x("([a-z-]+)": \{ program: true)x");
    EXPECT_FALSE(stored.empty());
    for (const std::string& key : stored) {
        const OptionDeclaration* d = findOptionDeclaration("--" + key);
        EXPECT_TRUE(d && d->page == PageKey::value) << key << " is stored by the page but is no page key";
    }
}

}  // namespace
