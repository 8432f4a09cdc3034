#include "design/json/json_parser.h"

#include <utility>

namespace tavrel::json {
namespace {

// The open containers between two elements of the components list: the top
// level's object and the list.
constexpr std::size_t kListDepth = 2;

} // namespace

Parser::End Parser::Run(std::size_t cut)
{
    m_cut = cut;
    m_token = m_lexer.Scan();
    return Loop();
}

Parser::End Parser::RunPiece(std::size_t begin, std::size_t cut)
{
    m_cut = cut;
    m_closeDepth = kListDepth;
    m_inArray = {0, 1};
    m_lexer.MoveTo(begin);
    m_token = m_lexer.ScanValue();
    return Loop();
}

Parser::End Parser::Resume(std::size_t close)
{
    m_cut = kNoCut;
    m_lexer.MoveTo(close);
    m_valueDone = true;
    return Loop();
}

Parser::End Parser::Loop()
{
    // The state in locals while the loop runs: the builder's calls could
    // otherwise (for all the compiler knows) change it under every token.
    Lexer lexer = std::move(m_lexer);
    std::vector<std::uint8_t> inArray = std::move(m_inArray);
    Token token = m_token;
    bool valueDone = m_valueDone;
    DesignBuilder& builder = m_builder;
    const auto stop = [&](End end) {
        m_lexer = std::move(lexer);
        m_inArray = std::move(inArray);
        m_token = token;
        m_valueDone = valueDone;
        return end;
    };
    const auto fail = [&] {
        builder.ParseError(lexer.Position(), token == Token::Error ? lexer.Fault() : LexFault::None);
        return stop(End::Fault);
    };
    // The ':' of an object member and the first token of its value.
    const auto colonAndValue = [&] {
        token = lexer.ScanPunctuation(':', Token::NameSeparator);
        if (token != Token::NameSeparator) {
            return false;
        }
        token = lexer.ScanValue();
        return true;
    };
    // Key and ':' of an object member, the key's token read; then the first token of its value.
    const auto member = [&] {
        if (token != Token::String) {
            return false;
        }
        builder.Key(lexer.Text(), lexer.Head());
        return colonAndValue();
    };
    // The key that the builder expects, where it comes next: nothing is taken otherwise.
    const auto expectedKey = [&] {
        const KeyDef* expected = builder.NextKey();
        if (expected == nullptr || !lexer.TakeKey(expected->name, expected->head)) {
            return false;
        }
        builder.ExpectedKey(lexer.Text());
        return true;
    };

    while (true) {
        if (!valueDone) {
            switch (token) {
            case Token::BeginObject:
                builder.StartObject();
                if (expectedKey()) {
                    if (!colonAndValue()) {
                        return fail();
                    }
                    inArray.push_back(0);
                    continue;
                }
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
                    builder.ParseError(lexer.Position(), LexFault::Overflow);
                    return stop(End::Fault);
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
                // A cut is proven here only: between two elements of the
                // components list, at the first byte of the second.
                if (inArray.size() == kListDepth && m_cut != kNoCut) {
                    lexer.Peek();
                    if (lexer.Offset() >= m_cut) {
                        const bool cut = lexer.Offset() == m_cut && builder.BetweenComponents();
                        return stop(cut ? End::Cut : End::Doubt);
                    }
                }
                token = lexer.ScanValue();
            } else if (expectedKey()) {
                if (!colonAndValue()) {
                    return fail();
                }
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
        if (inArray.size() == m_closeDepth) {
            valueDone = true;
            return stop(End::Close);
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
    return token == Token::End ? stop(End::Done) : fail();
}

} // namespace tavrel::json
