// Our XML scanner: what it hands on, and every way a text is not a
// well-formed document, with the place it names.
#include "design/ipc2581/xml_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::ipc2581 {
namespace {

// Writes the events as text: "<a x=1>" for a start, "</>" for an end.
class Recorder final : public XmlHandler {
public:
    // The attributes come as one array of alternating names and values closed by a null pointer,
    // hence the step of two. The offset is ignored here, since places are checked through XmlFault
    // instead.
    void StartElement(std::size_t, std::string_view name, const char** atts) override
    {
        // Appended piece by piece: GCC 12 at -O3 takes " " + std::string(...)
        // for an overlapping copy (-Wrestrict, a false alarm).
        events += '<';
        events += name;
        for (; *atts != nullptr; atts += 2) {
            events.append(" ").append(atts[0]).append("=").append(atts[1]);
        }
        events += ">";
    }
    void EndElement(std::size_t) override { events += "</>"; }
    // Never asks for a stop, so a scan ends only at the end of the text or at its first fault.
    bool Stopped() const override { return false; }
    std::string events;
};

TEST(XmlScanner, HandsOnElementsAndDecodedAttributes)
{
    // An empty element such as <s/> must give both a start and an end. The byte order mark,
    // declaration, comments, processing instructions, text and CDATA give no event. In attribute
    // values, references are decoded (&#x42; is B, &#xE9; the two bytes C3 A9), and a tab, a line
    // feed or a CR LF pair each becomes one space.
    const std::pair<std::string, std::string> cases[] = {
        {"<a/>", "<a></>"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- c --><?pi x?>\n<r><s/></r>\n<!-- end -->\n",
         "<r><s></></>"},
        {"<a x='1' y = \"2\"><b:c z=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#xE9;\"/>text &amp; <![CDATA[<&>]]></a>",
         "<a x=1 y=2><b:c z=<&>\"'AB\xC3\xA9></></>"},
        {"<a v=\"one\ttwo\r\nthree\nfour\"/>", "<a v=one two three four></>"},
        {"<a v=\"caf\xC3\xA9\"/>", "<a v=caf\xC3\xA9></>"},
    };
    for (const auto& [text, events] : cases) {
        SCOPED_TRACE(text);
        Recorder recorder;
        XmlFault fault;
        EXPECT_TRUE(ScanXml(text, recorder, fault)) << fault.expected;
        EXPECT_EQ(recorder.events, events);
    }
}

TEST(XmlScanner, RefusesWhatIsNotWellFormed)
{
    const std::string invalid = "well-formed XML: not well-formed (invalid token)";
    struct Case {
        std::string text;
        std::size_t offset;
        std::string expected;
    };
    // The offset depends on the fault. Input that ends too early is placed at the end of the text,
    // so "<a>" gives 3. An unclosed token is placed at its opening '<'. A mismatched end tag is
    // placed at its name, 5 in "<a></b>", and a duplicate attribute at the second name, 9. Bad
    // bytes in a value are placed at the attribute's name, 3, but a raw '<' in a value at the '<'
    // itself, 6.
    const Case cases[] = {
        {"", 0, "well-formed XML: no element found"},
        {"  \n", 3, "well-formed XML: no element found"},
        {"text", 0, "well-formed XML: syntax error"},
        {"<a>", 3, "well-formed XML: no element found"},
        {"<a></b>", 5, "well-formed XML: mismatched tag"},
        {"<a/><b/>", 4, "well-formed XML: junk after document element"},
        {"<a/>x", 4, "well-formed XML: junk after document element"},
        {"<a x=\"1\" x=\"2\"/>", 9, "well-formed XML: duplicate attribute"},
        {"<a x=1/>", 5, invalid},
        {"<a x=\"1\"y=\"2\"/>", 8, invalid},
        {"<a x=\"<\"/>", 6, invalid},
        {"<a x=\"1/>", 0, "well-formed XML: unclosed token"},
        {"<a>&nbsp;</a>", 3, "well-formed XML: undefined entity"},
        {"<a x=\"&bad\"/>", 6, invalid},
        {"<a>&#0;</a>", 3, "well-formed XML: reference to invalid character number"},
        {"<a>&#xD800;</a>", 3, "well-formed XML: reference to invalid character number"},
        {"<a x=\"\xC3\"/>", 3, invalid},     // cut UTF-8
        {"<a x=\"\xC0\xAF\"/>", 3, invalid}, // overlong
        {"<a x=\"\x01\"/>", 3, invalid},     // control character
        {"<a>\xFF</a>", 3, invalid},
        {"<a>]]></a>", 3, invalid},
        {"<a><!-- open</a>", 3, "well-formed XML: unclosed token"},
        {"<a><![CDATA[x</a>", 3, "well-formed XML: unclosed CDATA section"},
        {"<a><?xml version=\"1.0\"?></a>", 3, "well-formed XML: XML or text declaration not at start of entity"},
        {"<a><!ELEMENT a ANY></a>", 3, invalid},
        {"<1a/>", 0, invalid},
        {"</a>", 0, invalid},
        {"<!DOCTYPE a><a/>", 0,
         "no document type declaration (<!DOCTYPE ...>): entities and external references are not read"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", 0,
         "UTF-8 text; the XML declaration names the encoding \"ISO-8859-1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Recorder recorder;
        XmlFault fault;
        EXPECT_FALSE(ScanXml(c.text, recorder, fault));
        EXPECT_EQ(fault.expected, c.expected);
        EXPECT_EQ(fault.offset, c.offset);
    }
}

// A scanner that called itself for every open element would need 200000 nested frames here and
// could exhaust the stack. Depth is set by the input, so open elements have to be tracked without
// recursion.
TEST(XmlScanner, DepthCostsNoStack)
{
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        text += "<e>";
    }
    for (int i = 0; i < 200000; ++i) {
        text += "</e>";
    }
    Recorder recorder;
    XmlFault fault;
    EXPECT_TRUE(ScanXml(text, recorder, fault)) << fault.expected;
}

TEST(XmlScanner, LineAndColumnOfAnOffset)
{
    const std::string text = "ab\ncd\r\n\nef";
    EXPECT_EQ(LineAndColumn(text, 0), std::make_pair(std::size_t{1}, std::size_t{1}));
    EXPECT_EQ(LineAndColumn(text, 4), std::make_pair(std::size_t{2}, std::size_t{2}));
    EXPECT_EQ(LineAndColumn(text, 8), std::make_pair(std::size_t{4}, std::size_t{1}));
    EXPECT_EQ(LineAndColumn(text, 99), std::make_pair(std::size_t{4}, std::size_t{3}));
}

} // namespace
} // namespace tavrel::ipc2581
