// The blueprint scanner: the svg tag's size, the role-carrying groups and their attributes.
#include "plugin/SvgPanel.h"

#include <charconv>
#include <cmath>

namespace qza {

namespace {

// Numbers are read from bounded copies of the attribute text, as a C reader of the blueprint does.
constexpr size_t kNumberChars = 63;
constexpr size_t kViewBoxChars = 127;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// strtod's reading without its locale: leading blanks, an optional sign, a decimal number. Answers the
// characters consumed (0 when no number starts here). Out-of-range numbers read as not finite.
size_t readNumber(std::string_view text, double& out) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    size_t start = i;
    if (i < text.size() && text[i] == '+') ++start; // from_chars takes '-' only
    if (start < text.size() && text[start] == '-' && start != i) return 0;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), v);
    if (end == text.data() + start) return 0;
    out = ec == std::errc::result_out_of_range ? HUGE_VAL : v;
    return static_cast<size_t>(end - text.data());
}

// A finite number at the start of at most `limit` characters; 0 otherwise.
double leadingNumber(std::string_view text, size_t limit) {
    double v = 0.0;
    if (readNumber(text.substr(0, limit), v) == 0 || !std::isfinite(v)) return 0.0;
    return v;
}

bool isPositive(double v) {
    return std::isfinite(v) && v > 0.0;
}

jx::ImmutableString toImmutable(std::string_view text) {
    return jx::ImmutableString(text.data(), text.size());
}

} // namespace

std::string_view SvgPanel::findAttribute(std::string_view tag, std::string_view name) {
    if (name.empty()) return {};
    size_t from = 0;
    for (;;) {
        const size_t at = tag.find(name, from);
        if (at == std::string_view::npos) return {};
        from = at + 1;
        if (at == 0 || !(tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n')) continue;
        size_t i = at + name.size();
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t'))
            ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t'))
            ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return {}; // unquoted
        const char quote = tag[i];
        const size_t close = tag.find(quote, i + 1);
        if (close == std::string_view::npos) return {};
        return tag.substr(i + 1, close - i - 1);
    }
}

bool SvgPanel::readSvgSize(std::string_view tag, double& width, double& height) {
    const double w = leadingNumber(findAttribute(tag, "width"), kNumberChars);
    const double h = leadingNumber(findAttribute(tag, "height"), kNumberChars);
    if (isPositive(w) && isPositive(h)) {
        width = w;
        height = h;
        return true;
    }
    std::string_view box = findAttribute(tag, "viewBox").substr(0, kViewBoxChars);
    double v[4];
    for (double& n : v) {
        const size_t used = readNumber(box, n);
        if (used == 0) return false; // commas between the numbers stop the reading here
        box.remove_prefix(used);
    }
    if (!isPositive(v[2]) || !isPositive(v[3])) return false;
    width = v[2];
    height = v[3];
    return true;
}

bool SvgPanel::scanSvg(std::string_view svg, std::vector<SvgElement>& elements, double& width,
                       double& height) {
    elements.clear();
    width = 0.0;
    height = 0.0;
    if (svg.size() <= 3) return false;
    const size_t svgAt = svg.find("<svg");
    if (svgAt == std::string_view::npos) return false;
    const size_t svgEnd = svg.find('>', svgAt);
    if (svgEnd == std::string_view::npos) return false;
    double w = 0.0;
    double h = 0.0;
    if (!readSvgSize(svg.substr(svgAt, svgEnd - svgAt), w, h)) return false;
    width = w;
    height = h;

    size_t pos = svgEnd;
    for (;;) {
        const size_t at = svg.find("<g", pos);
        if (at == std::string_view::npos) return true;
        const size_t after = at + 2;
        // Gradients and other tags that begin with "<g" are not groups; nor is "<g" and a line break.
        if (after >= svg.size() || !(svg[after] == ' ' || svg[after] == '\t' || svg[after] == '>')) {
            pos = after;
            continue;
        }
        const size_t end = svg.find('>', after);
        if (end == std::string_view::npos) return true;
        const std::string_view tag = svg.substr(at, end - at);
        pos = end;
        const std::string_view id = findAttribute(tag, "id");
        const std::string_view role = findAttribute(tag, "data-role");
        if (id.empty() || role.empty()) continue;
        SvgElement e;
        e.id = toImmutable(id);
        e.role = toImmutable(role);
        e.height = leadingNumber(findAttribute(tag, "data-h"), kNumberChars);
        e.width = leadingNumber(findAttribute(tag, "data-w"), kNumberChars);
        e.y = leadingNumber(findAttribute(tag, "data-y"), kNumberChars);
        e.x = leadingNumber(findAttribute(tag, "data-x"), kNumberChars);
        e.options = toImmutable(findAttribute(tag, "data-options"));
        e.param = toImmutable(findAttribute(tag, "data-param"));
        elements.push_back(std::move(e));
    }
}

std::vector<jx::ImmutableString> SvgPanel::splitOptions(std::string_view text) {
    std::vector<jx::ImmutableString> parts;
    while (!text.empty()) {
        const size_t bar = text.find('|');
        const std::string_view part = text.substr(0, bar);
        if (!part.empty()) parts.push_back(toImmutable(part));
        if (bar == std::string_view::npos) break;
        text.remove_prefix(bar + 1);
    }
    return parts;
}

} // namespace qza
