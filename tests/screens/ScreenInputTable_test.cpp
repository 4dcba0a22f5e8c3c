// The screens' input table (docs/inputs/*.md) and the tests that drive it
// stay one: every row names a test that exists, and its id is a row of that
// test's data, so a row nobody drives, or a test renamed away from its rows,
// fails here rather than leaving a behaviour unguarded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Two parent steps up from the fixtures folder give the root that holds docs and tests:
// root/tests/fixtures becomes root. The macro's path must not end in a slash, since parent_path
// would spend a step on removing it.
const fs::path SourceRoot = fs::path(DUSKMARCH_FIXTURES).parent_path().parent_path();

// Binary mode keeps the bytes as stored, line endings included. A file that cannot be opened gives
// an empty string, not an error.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Trim(std::string text)
{
    // The backtick is stripped so that an id or test written as Markdown code compares equal to
    // the plain name; '\r' covers files with CRLF line ends.
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '`' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.erase(text.begin());
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    return text;
}

// The caller passes only lines that begin with a pipe, so the scan starts after it. "| a.b | x \|
// y | S.T |" gives "a.b", "x | y" and "S.T".
std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); i++) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += '|';
            i++;
        } else if (line[i] == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    // A cell is stored only when its closing pipe is met, so whatever follows the last pipe, a
    // '\r' for instance, is dropped.
    return cells;
}

struct TInputRow {
    std::string Id;
    std::string Test;
    std::string Where;  // file:line, for the failure message
};

// The rows of every table whose first column is "Row" and last "Test".
std::vector<TInputRow> ReadTable(const fs::path& file, std::vector<std::string>& errors)
{
    std::vector<TInputRow> rows;
    std::ifstream in(file);
    bool inTable = false;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        lineNumber++;
        if (line.empty() || line[0] != '|') {
            // A line that does not start with a pipe ends the table; the next one needs its own
            // header before its rows count.
            inTable = false;
            continue;
        }
        const std::vector<std::string> cells = Cells(line);
        if (cells.empty())
            continue;
        if (cells.front() == "Row") {
            inTable = cells.back() == "Test";
            continue;
        }
        // Skips the rule under the header, such as "|---|:---|", whose first cell has nothing but
        // dashes, colons and blanks.
        if (!inTable || cells.front().find_first_not_of("-: ") == std::string::npos)
            continue;
        const std::string where = file.filename().string() + ":" + std::to_string(lineNumber);
        // With a single cell, front and back would be the same text and the id would pass for the
        // test's name.
        if (cells.size() < 2) {
            errors.push_back(where + ": a row without a test");
            continue;
        }
        rows.push_back({cells.front(), cells.back(), where});
    }
    return rows;
}

// What the test sources hold: every string literal, and every suite that a
// test macro declares. One pass over the text: a regular expression per row
// over all of it cost minutes.
struct TTestSources {
    std::set<std::string> Literals;
    std::set<std::string> Suites;
};

TTestSources ReadTestSources(const fs::path& folder)
{
    TTestSources sources;
    // The cast matters: isalnum is undefined for negative char values, which bytes outside ASCII
    // can be.
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        const std::string text = ReadWhole(entry.path());
        for (size_t i = 0; i < text.size(); i++) {
            if (text[i] == '"') {
                const size_t end = text.find('"', i + 1);
                if (end == std::string::npos)
                    break;
                // Only text closed on its own line and under 200 characters counts as a literal.
                // On a last line without a newline, find gives npos, which is greater than end, so
                // the literal is still kept.
                if (end - i < 200 && text.find('\n', i) > end)
                    sources.Literals.insert(text.substr(i + 1, end - i - 1));
                // The loop's own increment then steps past the closing quote, which would
                // otherwise open a new literal.
                i = end;
            } else if (text.compare(i, 4, "TEST") == 0 && (i == 0 || !word(text[i - 1]))) {
                // The character before must not be part of a word, so TYPED_TEST or
                // INSTANTIATE_TEST_SUITE_P does not match. TEST, TEST_F and TEST_P are accepted,
                // and the first macro argument is taken as the suite.
                size_t at = i + 4;
                if (text.compare(at, 2, "_F") == 0 || text.compare(at, 2, "_P") == 0)
                    at += 2;
                if (at >= text.size() || text[at] != '(')
                    continue;
                at++;
                while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
                    at++;
                size_t end = at;
                while (end < text.size() && word(text[end]))
                    end++;
                if (end > at)
                    sources.Suites.insert(text.substr(at, end - at));
            }
        }
    }
    return sources;
}

TEST(ScreenInputTable, EveryRowIsDrivenByTheTestItNames)
{
    const fs::path tableFolder = SourceRoot / "docs" / "inputs";
    // Stops here because directory_iterator throws on a missing folder.
    ASSERT_TRUE(fs::is_directory(tableFolder)) << tableFolder;
    const TTestSources sources = ReadTestSources(SourceRoot / "tests");

    std::vector<std::string> errors;
    // Row id to the place it was first seen, shared by all the table files, so an id must be
    // unique across them.
    std::map<std::string, std::string> seen;
    size_t rowsRead = 0;
    // Accepts "map.open-2"; rejects "map", which has no dot, and "Map.open", which has a capital.
    const std::regex idShape("[a-z][a-z0-9]*(\\.[a-z0-9][a-z0-9-]*)+");
    // Group 2 is the suite without its instantiation prefix or type suffix:
    // "Sizes/MapTest.Opens/0" and "MapTest/0.Opens" both give "MapTest".
    const std::regex testShape("([A-Za-z_][A-Za-z0-9_]*/)?([A-Za-z_][A-Za-z0-9_]*)(/[A-Za-z0-9_*]+)?\\.[A-Za-z0-9_*]+(/[A-Za-z0-9_*]+)?");
    for (const auto& entry : fs::directory_iterator(tableFolder)) {
        if (entry.path().extension() != ".md" || entry.path().filename() == "README.md")
            continue;
        for (const TInputRow& row : ReadTable(entry.path(), errors)) {
            rowsRead++;
            if (!std::regex_match(row.Id, idShape)) {
                errors.push_back(row.Where + ": row id \"" + row.Id + "\" is not of the form screen.name");
                continue;
            }
            // emplace leaves an existing entry alone, so the message names the first place. A
            // repeated row still goes through the checks below.
            if (!seen.emplace(row.Id, row.Where).second)
                errors.push_back(row.Where + ": row " + row.Id + " also at " + seen[row.Id]);
            // The id must be a whole literal; one built from pieces or embedded in longer text is
            // not found.
            if (sources.Literals.count(row.Id) == 0)
                errors.push_back(row.Where + ": no test source holds the row \"" + row.Id + "\"");
            std::smatch test;
            if (!std::regex_match(row.Test, test, testShape)) {
                errors.push_back(row.Where + ": \"" + row.Test + "\" names no test (Suite.Test)");
                continue;
            }
            if (sources.Suites.count(test[2].str()) == 0)
                errors.push_back(row.Where + ": no test suite " + test[2].str() + " for row " + row.Id);
        }
    }
    // Without this, a renamed header column or an empty folder would yield no rows and the test
    // would pass having checked nothing.
    EXPECT_GT(rowsRead, 0u) << "the input table has no rows";
    // Errors are gathered and reported together, so one run shows each bad row instead of stopping
    // at the first.
    for (const std::string& error : errors)
        ADD_FAILURE() << error;
}

}  // namespace
