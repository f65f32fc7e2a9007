// The JSON STYLES answers: a widget's classes, state pseudo-classes, matched and inherited rules and
// computed values.
#pragma once

namespace qz {

class ByteBuffer;
class QZWidget;
struct MatchedRuleRecord;

// "null" for no widget.
void appendStyleJson(ByteBuffer& out, QZWidget* widget);
void appendMatchedRuleJson(ByteBuffer& out, const MatchedRuleRecord& rule);

} // namespace qz
