/*
 * Rewrites tag and attribute names by looking them up in constant tables, with a linear search and
 * an exact, case-sensitive comparison. Three of the functions change a token in place, before or
 * without any element being involved; the fourth works on a single attribute and also sets its
 * prefix and namespace. A name that no table holds is left as it is, so there is no failure to
 * report. No state is kept between calls, and since no result of one adjustment is a key of
 * another, the order in which they are applied to a token's attributes doesn't matter.
 */
#include "htmlview/parser/foreign.h"

#include <string_view>

namespace ql::html {
namespace {

// One spelling change. Keys must be all lower case, since the comparison doesn't fold case:
// viewbox becomes viewBox, while a name that already has capitals matches nothing and stays.
struct Rename {
    std::u16string_view from;
    std::u16string_view to;
};

// Kept apart from the attribute table because the same word can need different treatment: clippath
// is renamed as a tag but not as an attribute, while glyphref is in both.
constexpr Rename kSvgTags[] = {
    {u"altglyph", u"altGlyph"},
    {u"altglyphdef", u"altGlyphDef"},
    {u"altglyphitem", u"altGlyphItem"},
    {u"animatecolor", u"animateColor"},
    {u"animatemotion", u"animateMotion"},
    {u"animatetransform", u"animateTransform"},
    {u"clippath", u"clipPath"},
    {u"feblend", u"feBlend"},
    {u"fecolormatrix", u"feColorMatrix"},
    {u"fecomponenttransfer", u"feComponentTransfer"},
    {u"fecomposite", u"feComposite"},
    {u"feconvolvematrix", u"feConvolveMatrix"},
    {u"fediffuselighting", u"feDiffuseLighting"},
    {u"fedisplacementmap", u"feDisplacementMap"},
    {u"fedistantlight", u"feDistantLight"},
    {u"fedropshadow", u"feDropShadow"},
    {u"feflood", u"feFlood"},
    {u"fefunca", u"feFuncA"},
    {u"fefuncb", u"feFuncB"},
    {u"fefuncg", u"feFuncG"},
    {u"fefuncr", u"feFuncR"},
    {u"fegaussianblur", u"feGaussianBlur"},
    {u"feimage", u"feImage"},
    {u"femerge", u"feMerge"},
    {u"femergenode", u"feMergeNode"},
    {u"femorphology", u"feMorphology"},
    {u"feoffset", u"feOffset"},
    {u"fepointlight", u"fePointLight"},
    {u"fespecularlighting", u"feSpecularLighting"},
    {u"fespotlight", u"feSpotLight"},
    {u"fetile", u"feTile"},
    {u"feturbulence", u"feTurbulence"},
    {u"foreignobject", u"foreignObject"},
    {u"glyphref", u"glyphRef"},
    {u"lineargradient", u"linearGradient"},
    {u"radialgradient", u"radialGradient"},
    {u"textpath", u"textPath"},
};

constexpr Rename kSvgAttributes[] = {
    {u"attributename", u"attributeName"},
    {u"attributetype", u"attributeType"},
    {u"basefrequency", u"baseFrequency"},
    {u"baseprofile", u"baseProfile"},
    {u"calcmode", u"calcMode"},
    {u"clippathunits", u"clipPathUnits"},
    {u"diffuseconstant", u"diffuseConstant"},
    {u"edgemode", u"edgeMode"},
    {u"filterunits", u"filterUnits"},
    {u"glyphref", u"glyphRef"},
    {u"gradienttransform", u"gradientTransform"},
    {u"gradientunits", u"gradientUnits"},
    {u"kernelmatrix", u"kernelMatrix"},
    {u"kernelunitlength", u"kernelUnitLength"},
    {u"keypoints", u"keyPoints"},
    {u"keysplines", u"keySplines"},
    {u"keytimes", u"keyTimes"},
    {u"lengthadjust", u"lengthAdjust"},
    {u"limitingconeangle", u"limitingConeAngle"},
    {u"markerheight", u"markerHeight"},
    {u"markerunits", u"markerUnits"},
    {u"markerwidth", u"markerWidth"},
    {u"maskcontentunits", u"maskContentUnits"},
    {u"maskunits", u"maskUnits"},
    {u"numoctaves", u"numOctaves"},
    {u"pathlength", u"pathLength"},
    {u"patterncontentunits", u"patternContentUnits"},
    {u"patterntransform", u"patternTransform"},
    {u"patternunits", u"patternUnits"},
    {u"pointsatx", u"pointsAtX"},
    {u"pointsaty", u"pointsAtY"},
    {u"pointsatz", u"pointsAtZ"},
    {u"preservealpha", u"preserveAlpha"},
    {u"preserveaspectratio", u"preserveAspectRatio"},
    {u"primitiveunits", u"primitiveUnits"},
    {u"refx", u"refX"},
    {u"refy", u"refY"},
    {u"repeatcount", u"repeatCount"},
    {u"repeatdur", u"repeatDur"},
    {u"requiredextensions", u"requiredExtensions"},
    {u"requiredfeatures", u"requiredFeatures"},
    {u"specularconstant", u"specularConstant"},
    {u"specularexponent", u"specularExponent"},
    {u"spreadmethod", u"spreadMethod"},
    {u"startoffset", u"startOffset"},
    {u"stddeviation", u"stdDeviation"},
    {u"stitchtiles", u"stitchTiles"},
    {u"surfacescale", u"surfaceScale"},
    {u"systemlanguage", u"systemLanguage"},
    {u"tablevalues", u"tableValues"},
    {u"targetx", u"targetX"},
    {u"targety", u"targetY"},
    {u"textlength", u"textLength"},
    {u"viewbox", u"viewBox"},
    {u"viewtarget", u"viewTarget"},
    {u"xchannelselector", u"xChannelSelector"},
    {u"ychannelselector", u"yChannelSelector"},
    {u"zoomandpan", u"zoomAndPan"},
};

// The qualified name is what the markup spells; the other three fields replace it. The prefix and
// the namespace are both needed, as the serialiser picks the written prefix from the namespace and
// the tree dump prints the prefix.
struct ForeignAttr {
    std::u16string_view qualified;
    AttrPrefix prefix;
    std::u16string_view local;
    AttrNamespace ns;
};

// Names match whole, not by their prefix: an xlink: name that isn't listed keeps its colon and
// gets no namespace. The plain xmlns entry is the one with a namespace but no prefix.
constexpr ForeignAttr kForeignAttributes[] = {
    {u"xlink:actuate", AttrPrefix::XLink, u"actuate", AttrNamespace::XLink},
    {u"xlink:arcrole", AttrPrefix::XLink, u"arcrole", AttrNamespace::XLink},
    {u"xlink:href", AttrPrefix::XLink, u"href", AttrNamespace::XLink},
    {u"xlink:role", AttrPrefix::XLink, u"role", AttrNamespace::XLink},
    {u"xlink:show", AttrPrefix::XLink, u"show", AttrNamespace::XLink},
    {u"xlink:title", AttrPrefix::XLink, u"title", AttrNamespace::XLink},
    {u"xlink:type", AttrPrefix::XLink, u"type", AttrNamespace::XLink},
    {u"xml:lang", AttrPrefix::Xml, u"lang", AttrNamespace::Xml},
    {u"xml:space", AttrPrefix::Xml, u"space", AttrNamespace::Xml},
    {u"xmlns", AttrPrefix::None, u"xmlns", AttrNamespace::Xmlns},
    {u"xmlns:xlink", AttrPrefix::Xmlns, u"xlink", AttrNamespace::Xmlns},
};

}  // namespace

// The token's kind isn't looked at, so the caller decides when the name is to be read as an SVG
// one.
void AdjustSvgTagName(Token& t) {
    for (const auto& r : kSvgTags)
        if (t.name == r.from) {
            t.name.assign(r.to);
            return;
        }
}

void AdjustSvgAttributes(Token& t) {
    for (auto& a : t.attrs)
        for (const auto& r : kSvgAttributes)
            if (a.name == r.from) {
                a.name.assign(r.to);
                // Leaves the table loop only; the token's next attribute is still looked up.
                break;
            }
}

void AdjustMathMlAttributes(Token& t) {
    for (auto& a : t.attrs)
        if (a.name == u"definitionurl") a.name = u"definitionURL";
}

void AdjustForeignAttribute(Attribute& attr) {
    // An attribute adjusted earlier is left alone. The namespace has to be tested as well as the
    // prefix, because an adjusted xmlns still has the prefix None.
    if (attr.prefixId != AttrPrefix::None || attr.ns != AttrNamespace::None) return;
    for (const auto& f : kForeignAttributes) {
        if (attr.name == f.qualified) {
            attr.prefixId = f.prefix;
            // Drops the prefix from the name: xlink:href ends as href with XLink for prefix and
            // namespace, and xmlns:xlink as xlink with Xmlns for both.
            attr.name.assign(f.local);
            attr.ns = f.ns;
            return;
        }
    }
}

}  // namespace ql::html
