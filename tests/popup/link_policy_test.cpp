// The link policy on its own: what DecideLink makes of an address and why,
// the canonical form a web address reaches the shell in, the bound on what
// the shell is given, and the tooltip's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlview/utf8.h"
#include "platform/sim/desktop.h"
#include "popup/link_policy.h"
#include "popup/web_address.h"

namespace ql {
namespace {

std::string U8(std::u16string_view s) { return html::ToUtf8(s); }

class LinkPolicyTest : public ::testing::Test {
public:
    LinkPolicyTest() {
        for (const char16_t* file : {u"C:\\Docs\\report.txt", u"C:\\Docs\\tool.py", u"C:\\Docs\\setup.exe",
                                     u"C:\\Docs\\film.mp4", u"C:\\Docs\\macro.docm", u"C:\\Docs\\noext",
                                     u"Y:\\doc.txt", u"Y:\\Docs\\tool.py"})
            desktop.AddFile(file, "x");
        desktop.AddFile(u"C:\\Docs\\program.pdf", std::string("MZ\x90\0", 4));
        desktop.AddFolder(u"C:\\Docs");
        desktop.AddFolder(u"Y:\\Docs");
        desktop.SetDangerousType(u".docm");
        desktop.SetDriveType(u'Y', Os::kDriveRemote);
        desktop.SetDriveType(u'Q', 1);  // DRIVE_NO_ROOT_DIR
        desktop.AddFile(u"Q:\\doc.txt", "x");
        desktop.SetUserSettingString(u"Software\\Quenlow", u"AllowedLinkSchemes", u"qlallowed");
    }
    Os& os() { return thread.os(); }

    sim::Desktop desktop;
    sim::Thread& thread = desktop.AddThread(desktop.AddProcess(u"C:\\Quenlow\\Quenlow.dll"));
};

enum class Does { kNothing, kOpen, kShowInFolder };

TEST_F(LinkPolicyTest, DecisionAndReasonOfEachAddress) {
    struct Case {
        const char16_t* address;
        Does does;
        const char16_t* target;  // what the shell is given; null: nothing
        const char* reason;
    };
    const Case cases[] = {
        {u"", Does::kNothing, nullptr, "an empty address"},
        {u"http://a/\tb", Does::kNothing, nullptr, "a control character"},
        {u"https://example.com/a b", Does::kOpen, u"https://example.com/a%20b", "a web or mail address"},
        {u"mailto:ops@example.com", Does::kOpen, u"mailto:ops@example.com", "a web or mail address"},
        {u"mailto:ops@example.com?subject=a&body=b", Does::kOpen, u"mailto:ops@example.com?subject=a&body=b",
         "a web or mail address"},
        // Mail programs that honour these would send a local file along.
        {u"mailto:ops@example.com?subject=a&attach=C:\\secret.txt", Does::kNothing, nullptr,
         "a mail address that attaches a file"},
        {u"MAILTO:ops@example.com?Attachment=%22C:/secret.txt%22", Does::kNothing, nullptr,
         "a mail address that attaches a file"},
        {u"mailto:ops@example.com?%61ttach=x", Does::kNothing, nullptr, "a mail address that attaches a file"},
        {u"mailto:ops@example.com?attach%20=x", Does::kNothing, nullptr, "a mail address that attaches a file"},
        {u"https://example.com/?attach=x", Does::kOpen, u"https://example.com/?attach=x", "a web or mail address"},
        {u"http://", Does::kNothing, nullptr, "an address without a host"},
        {u"http://exa mple.com/", Does::kNothing, nullptr, "a host with a character no host has"},
        {u"http://a&b.example/", Does::kNothing, nullptr, "a host with a character no host has"},
        {u"http://example.com:99999/", Does::kNothing, nullptr, "a bad port"},
        {u"http://example.com:8x/", Does::kNothing, nullptr, "a bad port"},
        {u"http://1.2.3.256/", Does::kNothing, nullptr, "a bad IPv4 address"},
        {u"http://[1::2::3]/", Does::kNothing, nullptr, "a bad IPv6 address"},
        {u"http://%ff/", Does::kNothing, nullptr, "a host that is not UTF-8"},
        {u"qlallowed:join?id=1", Does::kOpen, u"qlallowed:join?id=1", "a scheme the user allows"},
        {u"qlother:join", Does::kNothing, nullptr, "a scheme that is not allowed"},
        {u"C:\\Docs\\report.txt", Does::kOpen, u"C:\\Docs\\report.txt", "a document"},
        {u"file:///C:/Docs/film.mp4", Does::kOpen, u"C:\\Docs\\film.mp4", "a document"},
        {u"C:\\Docs", Does::kOpen, u"C:\\Docs", "a folder"},
        {u"C:\\Docs\\tool.py", Does::kShowInFolder, u"C:\\Docs\\tool.py", "a file that is not a document"},
        {u"C:\\Docs\\setup.exe", Does::kNothing, nullptr, "a high-risk file type"},
        {u"C:\\Docs\\macro.docm", Does::kNothing, nullptr, "a high-risk file type"},
        {u"C:\\Docs\\noext", Does::kNothing, nullptr, "a file without a type"},
        {u"C:\\Docs\\program.pdf", Does::kNothing, nullptr, "a program under another name"},
        {u"C:\\Docs\\missing.txt", Does::kNothing, nullptr, "nothing at that path"},
        // Network drives are refused as network paths are.
        {u"Y:\\doc.txt", Does::kNothing, nullptr, "a network drive"},
        {u"file:///Y:/doc.txt", Does::kNothing, nullptr, "a network drive"},
        {u"Y:\\Docs", Does::kNothing, nullptr, "a network drive"},
        {u"Y:\\Docs\\tool.py", Does::kNothing, nullptr, "a network drive"},
        {u"Q:\\doc.txt", Does::kNothing, nullptr, "a drive that is not there"},
        {u"\\\\server\\share\\doc.txt", Does::kNothing, nullptr, "a network path"},
    };
    for (const Case& c : cases) {
        const LinkDecision d = DecideLink(c.address, os());
        const Does does = !d.open ? Does::kNothing : d.showInFolder ? Does::kShowInFolder : Does::kOpen;
        EXPECT_EQ(does, c.does) << U8(c.address);
        EXPECT_STREQ(d.reason, c.reason) << U8(c.address);
        if (c.target) {
            EXPECT_EQ(U8(d.target), U8(c.target)) << U8(c.address);
        }
    }
    // Nothing on the network drive was looked at.
    for (const std::u16string& path : desktop.FileAccesses()) EXPECT_NE(path[0], u'Y') << U8(path);
}

// Parsed and written as the URL standard does, then with everything a
// command line or the shell reads percent-encoded.
TEST(CanonicalAddressTest, AsTheUrlStandardWritesItWithNothingForTheShell) {
    struct Case {
        const char16_t* address;
        const char* canonical;
    };
    const Case cases[] = {
        // The standard's own rewriting.
        {u"HTTPS://Example.COM", "https://example.com/"},
        {u"http://example.com:80/a", "http://example.com/a"},
        {u"https://example.com:443/", "https://example.com/"},
        {u"https://example.com:8443/", "https://example.com:8443/"},
        {u"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
        {u"http:example.com/a", "http://example.com/a"},
        {u"http://example.com/a/./b/../c/%2e%2E/d", "http://example.com/a/d"},
        {u"http://example.com/a/..", "http://example.com/"},
        {u"  http://example.com/  ", "http://example.com/"},
        {u"http://user:pa ss@example.com/", "http://user:pa%20ss@example.com/"},
        {u"http://@example.com/", "http://example.com/"},
        {u"http://0x7f.1/", "http://127.0.0.1/"},
        {u"http://2130706433/", "http://127.0.0.1/"},
        {u"http://0177.0.0.01/", "http://127.0.0.1/"},
        {u"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
        {u"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
        {u"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
        {u"http://b\u00FCcher.example/", "http://xn--bcher-kva.example/"},
        {u"http://\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444/", "http://xn--e1afmkfd.xn--p1ai/"},
        {u"http://%65xample.com/", "http://example.com/"},
        {u"http://\u00C4BC.de/", "http://xn--bc-uia.de/"},
        {u"http://\u041C\u041E\u0421\u041A\u0412\u0410.\u0440\u0444/", "http://xn--80adxhks.xn--p1ai/"},
        {u"http://\u0395\u039B\u039B\u0397\u039D\u0399\u039A\u0386/", "http://xn--hxargifdar/"},
        {u"http://\u0141\u00D3D\u0179.pl/", "http://xn--d-uga0v4h.pl/"},
        {u"http://\uFF25\uFF38\uFF21\uFF2D\uFF30\uFF2C\uFF25\u3002com/", "http://example.com/"},
        {u"http://[::]/", "http://[::]/"},
        {u"http://[1:2:3:4:5:6:7:8]:81/", "http://[1:2:3:4:5:6:7:8]:81/"},
        {u"http://[1::]/", "http://[1::]/"},
        {u"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        {u"http://a:b@c:d@e/", "http://a:b%40c%3Ad@e/"},
        {u"http://example.com:/", "http://example.com/"},
        {u"http://EXAMPLE.com./x", "http://example.com./x"},
        {u"https://ru.wikipedia.org/wiki/\u041C", "https://ru.wikipedia.org/wiki/%D0%9C"},
        {u"https://example.com/\U0001F600", "https://example.com/%F0%9F%98%80"},
        {u"http://example.com/?q=a b#frag ment", "http://example.com/?q=a%20b#frag%20ment"},
        {u"http://example.com/a?x=1&y=2", "http://example.com/a?x=1&y=2"},
        {u"mailto:ops@example.com?subject=Hi there", "mailto:ops@example.com?subject=Hi%20there"},
        {u"qlallowed://Host/a b", "qlallowed://Host/a%20b"},
        // Environment variables: the "%" of "%NAME%" never survives.
        {u"https://example.invalid/%USERNAME%/%WINDIR%", "https://example.invalid/%25USERNAME%25/%25WINDIR%25"},
        {u"https://example.invalid/100%", "https://example.invalid/100%25"},
        {u"https://example.invalid/%41%7e", "https://example.invalid/%41%7e"},  // valid escapes stay
        {u"https://example.invalid/?%PATH%", "https://example.invalid/?%25PATH%25"},
        {u"mailto:%TEMP%@example.com", "mailto:%25TEMP%25@example.com"},
        // Quotes cannot end the handler's argument and start another.
        {u"http://example.invalid/a\" --injected \"b", "http://example.invalid/a%22%20--injected%20%22b"},
        {u"mailto:x@example.invalid\" /a \"C:\\q\\secret.txt",
         "mailto:x@example.invalid%22%20/a%20%22C:%5Cq%5Csecret.txt"},
        {u"qlallowed:x\" --flag", "qlallowed:x%22%20--flag"},
        {u"qlallowed:ends-with\\", "qlallowed:ends-with%5C"},
        {u"https://example.invalid/?a='b'", "https://example.invalid/?a=%27b%27"},
        // What cmd.exe reads.
        {u"https://example.invalid/^&|<>`{}", "https://example.invalid/%5E%26%7C%3C%3E%60%7B%7D"},
        {u"https://example.invalid/?a=^|<>`", "https://example.invalid/?a=%5E%7C%3C%3E%60"},
        {u"https://example.invalid/#a&b", "https://example.invalid/#a%26b"},
        {u"http://u&s:p|w@example.invalid/", "http://u%26s:p%7Cw@example.invalid/"},
    };
    for (const Case& c : cases) {
        CanonicalAddress out;
        const char* why = nullptr;
        ASSERT_TRUE(CanonicaliseAddress(c.address, &out, &why)) << U8(c.address) << ": " << why;
        EXPECT_EQ(U8(out.text), c.canonical) << U8(c.address);
        for (char16_t ch : out.text) {
            EXPECT_TRUE(ch > 0x20 && ch < 0x7F) << U8(c.address);
            EXPECT_EQ(std::u16string_view(u"\"' `<>^|{}\\").find(ch), std::u16string_view::npos) << U8(c.address);
        }
    }
}

TEST_F(LinkPolicyTest, AnAddressThatStillNamesAVariableIsRefused) {
    // Valid escapes keep their "%": between two of them a shell that
    // expands variables would find the name "41".
    EXPECT_TRUE(DecideLink(u"https://example.invalid/%41%42", os()).open);
    desktop.SetEnvironmentVariable(u"41", u"C:\\secret");
    const LinkDecision d = DecideLink(u"https://example.invalid/%41%42", os());
    EXPECT_FALSE(d.open);
    EXPECT_STREQ(d.reason, "an environment variable");
}

// Every length from empty to far past any platform's limit: what opens is
// never longer than the bound, and everything up to it opens.
TEST_F(LinkPolicyTest, NothingLongerThanTheBoundReachesTheShell) {
    const std::u16string prefix = u"http://a/";
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 2100; ++length) lengths.push_back(length);
    for (std::size_t length = 3000; length <= 70000; length += 1000) lengths.push_back(length);
    for (std::size_t length : {4095, 4096, 32767, 32768, 65535, 65536}) lengths.push_back(length);
    for (std::size_t length : lengths) {
        std::u16string address = prefix.substr(0, std::min(length, prefix.size()));
        address.resize(length, u'a');
        const LinkDecision d = DecideLink(address, os());
        const bool web = length >= 8;  // "http://a" is the shortest with a host
        EXPECT_EQ(d.open, web && length <= kMaxShellTarget) << length;
        EXPECT_LE(d.target.size(), kMaxShellTarget) << length;
        if (web && length > kMaxShellTarget) {
            EXPECT_STREQ(d.reason, "an address too long to open") << length;
        }
    }
    // The bound is on what the shell gets: escapes count.
    EXPECT_TRUE(DecideLink(prefix + std::u16string(297, u'"'), os()).open);   // 9 + 297 x 3 = 900
    EXPECT_FALSE(DecideLink(prefix + std::u16string(298, u'"'), os()).open);  // 903
    // A path as long is refused too, though the file is there.
    const std::u16string shorter = u"C:\\" + std::u16string(kMaxShellTarget - 7, u'a') + u".txt";
    const std::u16string longer = u"C:\\" + std::u16string(kMaxShellTarget - 6, u'a') + u".txt";
    desktop.AddFile(shorter, "x");
    desktop.AddFile(longer, "x");
    EXPECT_TRUE(DecideLink(shorter, os()).open);
    EXPECT_FALSE(DecideLink(longer, os()).open);
}

TEST_F(LinkPolicyTest, TheToolTipShowsWhereAClickGoes) {
    const std::u16string middle(300, u'm');
    struct Case {
        std::u16string address;
        std::u16string tip;
    };
    const Case cases[] = {
        {u"https://example.com/a", u"https://example.com/a"},
        // Scheme, user part and host in full; a long rest cut in its middle.
        {u"https://www.bank.example.com-secure-" + middle + u"@evil.example/" + middle + u"/end",
         u"https://www.bank.example.com-secure-" + middle + u"@evil.example/" + std::u16string(39, u'm') +
             u"\u2026" + std::u16string(36, u'm') + u"/end"},
        {u"https://example.com/?" + middle, u"https://example.com/?" + std::u16string(38, u'm') + u"\u2026" +
                                                std::u16string(40, u'm')},
        // Letters outside ASCII read as letters; a direction override does not.
        {u"https://ru.wikipedia.org/wiki/\u041C\u043E\u0441\u043A\u0432\u0430",
         u"https://ru.wikipedia.org/wiki/\u041C\u043E\u0441\u043A\u0432\u0430"},
        {u"https://example.com/\u202Etxt.exe", u"https://example.com/%E2%80%AEtxt.exe"},
        {u"http://b\u00FCcher.example/", u"http://xn--bcher-kva.example/"},
        {u"C:\\Docs\\report.txt", u"C:\\Docs\\report.txt"},
        // A path as it will be checked at the click; what is there is not
        // looked at while the pointer passes.
        {u"C:\\Docs\\tool.py", u"C:\\Docs\\tool.py"},
        {u"file:///C:/Docs/missing.txt", u"C:\\Docs\\missing.txt"},
        {u"C:\\Docs\\\u202Etxt.exe", u"C:\\Docs\\[U+202E]txt.exe"},
        {u"qlother:\u200Bx\u202Ey", u"qlother:[U+200B]x[U+202E]y\nDoes not open: a scheme that is not allowed"},
        {u"javascript:void(0)", u"javascript:void(0)\nDoes not open: a script address"},
        {u"Y:\\doc.txt", u"Y:\\doc.txt\nDoes not open: a network drive"},
        {u"http://a/" + std::u16string(1000, u'a'),
         u"http://a/" + std::u16string(91, u'a') + u"\u2026" + std::u16string(60, u'a') +
             u"\nDoes not open: an address too long to open (at most 900 characters)"},
    };
    for (const Case& c : cases) EXPECT_EQ(U8(LinkToolTip(c.address, os())), U8(c.tip)) << U8(c.address);
    EXPECT_TRUE(desktop.FileAccesses().empty()) << U8(desktop.FileAccesses()[0]);
}

}  // namespace
}  // namespace ql
