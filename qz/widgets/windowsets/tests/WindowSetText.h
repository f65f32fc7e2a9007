// Window sets written as short text, for building and comparing trees in tests. Each node is a letter:
// C DockContainer, M DockContainerMain, T Tabs, B ContainerWindow, L Layout, W Window, X an invalid kind;
// then optional fields (":g13" gravity, ":a2" auto-delete mode, ":y" axis y, ":i<n>" id), then its
// children in braces. The root is implicit: the text lists its children. Printing writes the same form
// with every field that differs from a default node's.
#pragma once

#include "qz/widgets/windowsets/WindowSet.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz::testing {

inline constexpr std::string_view kSetTextLetters = "RCMTBLWX";

class SetTextBuilder {
public:
    explicit SetTextBuilder(WindowSet& set) : set_(set) {}

    // Builds under `parent`; false on a malformed text. The first DockContainer and DockContainerMain
    // become the set's special nodes.
    bool build(std::string_view text, uint16_t parent) {
        text_ = text;
        pos_ = 0;
        return list(parent) && pos_ == text_.size();
    }

private:
    bool list(uint16_t parent) {
        while (pos_ < text_.size() && text_[pos_] != '}') {
            if (text_[pos_] == ' ') {
                ++pos_;
                continue;
            }
            if (!node(parent)) return false;
        }
        return true;
    }
    bool node(uint16_t parent) {
        const size_t kind = kSetTextLetters.find(text_[pos_++]);
        if (kind == std::string_view::npos) return false;
        const WindowSet::Ref ref = set_.newNode();
        if (ref.isEmpty()) return false;
        set_.appendChild(parent, ref.handle);
        WindowSet::Node& n = set_.data(ref.handle);
        n.kind = uint8_t(kind);
        while (pos_ < text_.size() && text_[pos_] == ':') {
            if (++pos_ >= text_.size()) return false; // a ':' ends the text without its field
            const char field = text_[pos_++];
            if (field == 'y') {
                n.axis = 1;
                continue;
            }
            int64_t value = 0;
            if (!number(value)) return false;
            if (field == 'g')
                n.gravity = int32_t(value);
            else if (field == 'a')
                n.autoDelete = int32_t(value);
            else if (field == 'i')
                n.id = uint32_t(value);
            else
                return false;
        }
        if (n.kind == WindowSet::DockContainer && set_.dockContainer == jx::kNoNode)
            set_.setDockContainer(ref);
        if (n.kind == WindowSet::DockContainerMain && set_.dockContainerMain == jx::kNoNode)
            set_.setDockContainerMain(ref);
        if (pos_ < text_.size() && text_[pos_] == '{') {
            ++pos_;
            if (!list(ref.handle) || pos_ >= text_.size() || text_[pos_] != '}') return false;
            ++pos_;
        }
        return true;
    }
    // False for a number past the 32-bit range of the fields.
    bool number(int64_t& v) {
        v = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            v = v * 10 + (text_[pos_++] - '0');
            if (v > int64_t(UINT32_MAX)) return false;
        }
        return true;
    }

    WindowSet& set_;
    std::string_view text_;
    size_t pos_ = 0;
};

// A set holding the text's nodes under its root; the text must be well formed.
inline bool buildSetText(WindowSet& set, std::string_view text) {
    return SetTextBuilder(set).build(text, set.root());
}

inline std::string printSetNode(const WindowSet& set, uint16_t h) {
    const WindowSet::Node& n = set.data(h);
    std::string out(1, kSetTextLetters[n.kind < 8 ? n.kind : 7]);
    if (n.gravity != 15) out += ":g" + std::to_string(n.gravity);
    if (n.autoDelete != 0) out += ":a" + std::to_string(n.autoDelete);
    if (n.axis == 1) out += ":y";
    if (n.id != 0) out += ":i" + std::to_string(n.id);
    if (set.links(h).firstChild == jx::kNoNode) return out;
    out += "{";
    for (uint16_t c = set.links(h).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling) {
        if (c != set.links(h).firstChild) out += " ";
        out += printSetNode(set, c);
    }
    return out + "}";
}

// The root's children in the builder's form.
inline std::string printSet(const WindowSet& set) {
    std::string out;
    for (uint16_t c = set.links(set.root()).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling) {
        if (!out.empty()) out += " ";
        out += printSetNode(set, c);
    }
    return out;
}

} // namespace qz::testing
