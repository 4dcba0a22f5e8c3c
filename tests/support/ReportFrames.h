// The call stack lines of a bug report's thread section, split into their
// columns: address, relative address (when shown), module, unit, line,
// relative line (when shown) and function. A line without a unit or a line
// number leaves those empty and 0.
#pragma once

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

struct TReportFrame {
    std::string Module, Unit, Function;
    int Line = 0; // the absolute line
};

// A thread's section: the lines after the caption's line up to the empty line
// that ends it ("" when the caption is not there).
inline std::string ReportThreadSection(const std::string& report, const std::string& caption)
{
    const size_t title = report.find(caption);
    if (title == std::string::npos)
        return {};
    const size_t start = report.find("\r\n", title);
    if (start == std::string::npos)
        return {};
    const size_t end = report.find("\r\n\r\n", start);
    return report.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
}

// The section's frames, newest first.
inline std::vector<TReportFrame> ReportFrames(const std::string& section)
{
    const auto isNumber = [](const std::string& word, bool signedOne) {
        size_t at = signedOne && !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
        if (at == word.size() || (signedOne && at == 0))
            return false;
        for (; at < word.size(); ++at)
            if (!std::isdigit(static_cast<unsigned char>(word[at])))
                return false;
        return true;
    };
    std::vector<TReportFrame> frames;
    std::istringstream lines(section);
    std::string text;
    while (std::getline(lines, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::vector<std::string> words;
        std::vector<size_t> starts;
        for (size_t from = text.find_first_not_of(' '); from != std::string::npos;) {
            const size_t end = std::min(text.find(' ', from), text.size());
            words.push_back(text.substr(from, end - from));
            starts.push_back(from);
            from = text.find_first_not_of(' ', end);
        }
        // A frame line starts with its address in 16 hexadecimal digits.
        if (words.size() < 3 || words[0].size() != 16 ||
            words[0].find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        size_t at = 1;
        if (words[at][0] == '+')
            at++;
        TReportFrame frame;
        frame.Module = words[at++];
        if (at < words.size() && !isNumber(words[at], false) && at + 1 < words.size() &&
            isNumber(words[at + 1], false))
            frame.Unit = words[at++];
        if (at < words.size() && isNumber(words[at], false))
            frame.Line = std::stoi(words[at++]);
        if (at < words.size() && isNumber(words[at], true))
            at++;
        // The function name may hold blanks of its own.
        if (at < words.size())
            frame.Function = text.substr(starts[at]);
        frames.push_back(frame);
    }
    return frames;
}
