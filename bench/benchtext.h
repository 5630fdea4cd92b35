// Text for the benchmarks that lay out long lines: ordinary words and punctuation without a line
// break, as a paragraph saved as one line is.
#pragma once

#include <cstddef>
#include <string>

// pszFirst, then words until the text is nBytes long (the last word cut).
inline std::string BenchParagraph(size_t nBytes, const char* pszFirst = "") {
    static const char* const kWords[] = {"the", "quick", "brown", "fox,", "jumps", "over", "a", "lazy", "dog's", "back;"};
    std::string text = pszFirst;
    for (size_t i = 0; text.size() < nBytes; ++i) {
        text += kWords[i % 10];
        text += ' ';
    }
    text.resize(nBytes);
    return text;
}
