// The DOM sits below the parser: the parser's files include the DOM's
// headers, never the other way round, so the two cannot form a circle.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ProjectIncludes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    static const std::regex include(R"re(#include\s+"([^"]+)")re");
    std::vector<std::string> out;
    for (std::sregex_iterator i(s.begin(), s.end(), include), end; i != end; ++i)
        out.push_back((*i)[1].str());
    return out;
}

TEST(Layering, TheDomIncludesNothingOfTheParser) {
    const fs::path root = QL_SOURCE_DIR;
    int checked = 0;
    for (const char* name : {"htmlview/dom.h", "htmlview/dom.cpp"}) {
        const fs::path file = root / name;
        ASSERT_TRUE(fs::exists(file)) << file;
        const auto includes = ProjectIncludes(file);
        // A file with no includes at all would mean the scan read nothing.
        EXPECT_FALSE(includes.empty()) << name;
        for (const std::string& inc : includes) {
            ++checked;
            EXPECT_FALSE(inc == "htmlview/parser.h" || inc.rfind("htmlview/parser/", 0) == 0)
                << name << " includes " << inc;
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
