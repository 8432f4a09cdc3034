#include "design/json_reader.h"

#include "design/json_builder.h"
#include "design/json_lexer.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace tavrel {
namespace {

using json::DesignBuilder;
using json::Lexer;
using json::LexFault;
using json::Token;

// The parser: JSON's grammar over the lexer's tokens, without recursion (a
// million nested brackets are only a longer stack), each value handed to the
// builder as it is read. Returns false at the first syntax error.
bool ParseJson(std::string_view text, DesignBuilder& builder)
{
    Lexer lexer(text);
    std::vector<std::uint8_t> inArray; // the open containers: 1 an array, 0 an object
    Token token = lexer.Scan();
    const auto fail = [&] {
        return builder.ParseError(lexer.Position(), token == Token::Error ? lexer.Fault() : LexFault::None);
    };
    // Key and ':' of an object member, the key's token read; then the first token of its value.
    const auto member = [&] {
        if (token != Token::String) {
            return false;
        }
        builder.Key(lexer.Text(), lexer.Head());
        token = lexer.ScanPunctuation(':', Token::NameSeparator);
        if (token != Token::NameSeparator) {
            return false;
        }
        token = lexer.ScanValue();
        return true;
    };

    bool valueDone = false; // a container has just closed
    while (true) {
        if (!valueDone) {
            switch (token) {
            case Token::BeginObject:
                builder.StartObject();
                token = lexer.ScanKey();
                if (token == Token::EndObject) {
                    builder.EndObject();
                    break;
                }
                if (!member()) {
                    return fail();
                }
                inArray.push_back(0);
                continue;
            case Token::BeginArray:
                builder.StartArray();
                token = lexer.ScanValue();
                if (token == Token::EndArray) {
                    builder.EndArray();
                    break;
                }
                inArray.push_back(1);
                continue;
            case Token::Unsigned: builder.Unsigned(lexer.UnsignedValue()); break;
            case Token::Signed: builder.Signed(lexer.SignedValue()); break;
            case Token::String: builder.String(lexer.Text()); break;
            case Token::Float:
                if (!lexer.IsFinite()) {
                    return builder.ParseError(lexer.Position(), LexFault::Overflow);
                }
                builder.Float(lexer.Text());
                break;
            case Token::True: builder.Boolean(true); break;
            case Token::False: builder.Boolean(false); break;
            case Token::Null: builder.Null(); break;
            default: return fail();
            }
        }
        valueDone = false;

        // After a value: the next element or member, or the end of its container.
        if (inArray.empty()) {
            break;
        }
        const int next = lexer.Peek();
        if (next == ',') {
            lexer.Skip();
            if (inArray.back()) {
                token = lexer.ScanValue();
            } else {
                token = lexer.ScanKey();
                if (!member()) {
                    return fail();
                }
            }
            continue;
        }
        if (next != (inArray.back() ? ']' : '}')) {
            token = lexer.Scan();
            return fail();
        }
        lexer.Skip();
        if (inArray.back()) {
            builder.EndArray();
        } else {
            builder.EndObject();
        }
        inArray.pop_back();
        valueDone = true;
    }
    token = lexer.Scan();
    return token == Token::End || fail();
}

} // namespace

bool ReadJsonDesign(std::string_view text, std::string_view fileName, Design& design, std::string& error)
{
    if (text.empty()) {
        error = std::string(fileName) + ": the file is empty";
        return false;
    }
    if (std::all_of(text.begin(), text.end(), json::IsJsonBlank)) {
        error = std::string(fileName) + ": the file is empty (it holds only white space)";
        return false;
    }
    try {
        DesignBuilder builder(text, fileName);
        const bool parsed = ParseJson(text, builder);
        return builder.Finish(parsed, design, error);
    } catch (const std::bad_alloc&) {
        error = std::string(fileName) + ": not enough memory to read the design";
        return false;
    }
}

} // namespace tavrel
