#pragma once
// How a blob or memo value picks the viewer it opens in: the content tests and
// the cascade over them. The tests look at the first and last bytes only, so a
// value of many MiB is never decoded or copied to choose its page.

#include "ui/viewers/ViewerContent.h"

#include <QByteArray>
#include <QString>

// The kinds of value a viewer page shows; the editors' page tables
// (DBViewFormSelector.cpp) order their pages.
enum class TViewerKind { Text, Rich, Xml, Html, Json, Image, Hex };

// The first count bytes as an 8-bit text (fewer when the value is shorter).
QString FieldPrefixText(const QByteArray &bytes, qsizetype count);

bool IsRtfContent(const TFieldContent &field);
bool IsXmlContent(const TFieldContent &field);
bool IsJsonContent(const TFieldContent &field);
bool IsHtmlContent(const TFieldContent &field);
// Whether an installed image reader recognises the bytes as a picture it can
// read (the picture itself is decoded only by the viewer that shows it).
bool IsImageContent(const TFieldContent &field);

// The page a NULL value or a value that says nothing opens on.
constexpr TViewerKind DefaultViewerKind = TViewerKind::Hex;

// The viewer that fits the field's type and content.
TViewerKind SelectFormByContent(const TFieldContent &field);
