// The tree builder's name adjustments for SVG and MathML content: the
// camel-case SVG tag and attribute names, MathML's definitionURL and the
// namespaced xlink:, xml: and xmlns attributes.
#pragma once

#include "htmlview/dom.h"
#include "htmlview/parser/tokenizer.h"

namespace ql::html {

void AdjustSvgTagName(Token& t);
void AdjustSvgAttributes(Token& t);
void AdjustMathMlAttributes(Token& t);
// Gives attr its namespace and prefix when it is one of the foreign
// attributes (xlink:href, xml:lang, xmlns, ...).
void AdjustForeignAttribute(Attribute& attr);

}  // namespace ql::html
