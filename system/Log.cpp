/*
 * Turns a function signature text into its qualified name for log prefixes. A trailing " [with
 * ...]" list is split into parameter and value pairs, the parameter list and everything after it
 * are cut off, and the return type before the name is dropped. Each parameter named in the list is
 * then replaced by its value. MakePrefix wraps the result with a line number.
 */
#include "system/Log.h"

#include <cctype>
#include <utility>
#include <vector>

namespace {

// Letters, digits and '_' make up identifiers; the cast keeps std::isalnum defined for bytes above
// 127.
bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// "T = char; N = 3" -> {{"T", "char"}, {"N", "3"}}; splits only at depth 0.
std::vector<std::pair<std::string, std::string>> ParseBindings(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> bindings;
    int depth = 0;
    size_t start = 0;
    auto add = [&](std::string_view item) {
        size_t eq = item.find(" = ");
        // An item without " = " is dropped.
        if (eq != std::string_view::npos) {
            bindings.emplace_back(std::string(item.substr(0, eq)), std::string(item.substr(eq + 3)));
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<' || c == '(' || c == '[') {
            ++depth;
        } else if (c == '>' || c == ')' || c == ']') {
            --depth;
        } else if (c == ';' && depth == 0) {
            add(text.substr(start, i - start));
            start = i + 1;
            // Skips the blanks after ';' so the next name starts clean.
            while (start < text.size() && text[start] == ' ') {
                ++start;
            }
        }
    }
    // The last item has no ';' after it.
    add(text.substr(start));
    return bindings;
}

std::string SubstituteBindings(const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& bindings) {
    // Replaces only whole identifier tokens: with T = char, "Box<T>::Get" becomes
    // "Box<char>::Get", while "Tree" stays as it is.
    if (bindings.empty()) {
        return name;
    }
    std::string out;
    size_t i = 0;
    while (i < name.size()) {
        if (IsIdentifierChar(name[i])) {
            size_t j = i;
            while (j < name.size() && IsIdentifierChar(name[j])) {
                ++j;
            }
            std::string token = name.substr(i, j - i);
            for (const auto& [param, value] : bindings) {
                if (token == param) {
                    token = value;
                    break;
                }
            }
            out += token;
            i = j;
        } else {
            out.push_back(name[i++]);
        }
    }
    return out;
}

} // namespace

namespace Log {

std::string QualifiedFunctionName(std::string_view signature) {
    std::vector<std::pair<std::string, std::string>> bindings;
    size_t with = signature.rfind(" [with ");
    if (with != std::string_view::npos && signature.back() == ']') {
        // with + 7 skips " [with "; the length also drops the closing "]". For "void F() [with T =
        // int]" this parses "T = int" and keeps "void F()".
        bindings = ParseBindings(signature.substr(with + 7, signature.size() - with - 8));
        signature = signature.substr(0, with);
    }

    // The parameter list is the last balanced "(...)"; anything after it is
    // qualifiers (const, noexcept, &).
    size_t close = signature.rfind(')');
    if (close == std::string_view::npos) {
        // Without a parameter list the text is returned whole, with no substitution.
        return std::string(signature);
    }
    size_t open = close;
    int depth = 0;
    // Starts at close itself, so depth is 1 after the first step and 0 at its matching "(".
    for (size_t i = close + 1; i-- > 0;) {
        if (signature[i] == ')') {
            ++depth;
        } else if (signature[i] == '(') {
            if (--depth == 0) {
                open = i;
                break;
            }
        }
    }

    // The name runs back from "(" to the first blank outside template brackets.
    size_t begin = 0;
    depth = 0;
    // For "std::vector<int> Foo<A, B>::Bar(int)", the blank inside "<A, B>" is passed at depth 1,
    // and the name starts after the blank before "Foo", giving "Foo<A, B>::Bar".
    for (size_t i = open; i-- > 0;) {
        char c = signature[i];
        if (c == '>' || c == ')') {
            ++depth;
        } else if (c == '<' || c == '(') {
            --depth;
        } else if (c == ' ' && depth <= 0) {
            begin = i + 1;
            break;
        }
    }
    std::string name(signature.substr(begin, open - begin));
    // Pointer or reference return types glue to the name: "char* Foo::Bar()".
    while (!name.empty() && (name.front() == '*' || name.front() == '&')) {
        name.erase(name.begin());
    }
    return SubstituteBindings(name, bindings);
}

std::wstring MakePrefix(const char* signature, int line) {
    std::string text = "[" + QualifiedFunctionName(signature) + "():" + std::to_string(line) + "]: ";
    return std::wstring(text.begin(), text.end());
}

} // namespace Log
