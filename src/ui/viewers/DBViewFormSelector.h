#pragma once
// The registry of a field editor's pages: builds one tab per viewer, knows
// which viewer a page holds, and picks the page a value opens on. Three
// selectors exist, one per editor: the text page alone, the binary hex page
// alone, and the seven pages of blob and memo fields.

#include "ui/viewers/BlobDBViewFormSelector.h"
#include "ui/viewers/DBViewForm.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStyle>
#include <QTabWidget>
#include <span>

// One page of an editor: the kind of value it shows, how its viewer is made
// and the image on its tab. A selector's pages are a table of these in page
// order, so a kind's page, its viewer and its image are one row.
struct TViewerPage {
  TViewerKind Kind;
  TDBViewForm *(*Create)(QWidget *parent);
  QStyle::StandardPixmap Icon;
};

template <typename T> TDBViewForm *NewViewForm(QWidget *parent) {
  return new T(parent);
}

class TDBViewFormSelector {
public:
  virtual ~TDBViewFormSelector() = default;

  // The page used when the content says nothing.
  virtual int DefaultFormIndex() const = 0;
  // Builds the pages of the table and makes the first one active.
  void RegisterForms();
  // Makes the page that fits the link's current value active (emitting no
  // page change).
  virtual void SelectFormByContent() {}
  // Before the active page changes away from leaving: its edits go into the
  // field.
  virtual void PageChanging(TDBViewForm *leaving);

  QTabWidget *PageControl() const { return FPageControl; }
  void SetPageControl(QTabWidget *pageControl) { FPageControl = pageControl; }
  TFieldDataLink *DataLink() const { return FDataLink; }
  void SetDataLink(TFieldDataLink *link) { FDataLink = link; }

  // The viewer of each page in page order; null for a viewer that failed to
  // build (its page is hidden).
  int Count() const { return int(FForms.size()); }
  TDBViewForm *Form(int index) const { return FForms.value(index).Form; }
  QString FormCaption(int index) const { return FForms.value(index).Caption; }
  TDBViewForm *ActiveViewForm() const;
  // The page of the kind's row; -1 when the table has none.
  int PageOfKind(TViewerKind kind) const;

  template <typename T> int IndexOfFormClass() const {
    for (int i = 0; i < Count(); ++i)
      if (qobject_cast<T *>(Form(i)))
        return i;
    return -1;
  }
  template <typename T> T *FormOfClass() const {
    return qobject_cast<T *>(Form(IndexOfFormClass<T>()));
  }

protected:
  // The selector's pages, in page order.
  virtual std::span<const TViewerPage> Pages() const = 0;
  void SetActivePage(int index);

private:
  struct TEntry {
    QString Caption;
    QPointer<TDBViewForm> Form;
  };

  // A new page holding the row's viewer; a viewer that fails to build leaves
  // a hidden page, so page positions keep matching the table.
  void AddViewForm(const TViewerPage &page);

  QPointer<QTabWidget> FPageControl;
  QPointer<TFieldDataLink> FDataLink;
  QList<TEntry> FForms;
};

// The text page alone, for string fields.
class TStringDBViewFormSelector : public TDBViewFormSelector {
public:
  int DefaultFormIndex() const override { return 0; }

protected:
  std::span<const TViewerPage> Pages() const override;
};

// The hex page alone, for byte fields.
class TBinaryDBViewFormSelector : public TDBViewFormSelector {
public:
  int DefaultFormIndex() const override { return 0; }

protected:
  std::span<const TViewerPage> Pages() const override;
};

// Text, Rich, Xml, Html, JSON, Image and Hex, for blob and memo fields; the
// value's type and content choose the start page.
class TBlobDBViewFormSelector : public TDBViewFormSelector {
public:
  int DefaultFormIndex() const override;
  void SelectFormByContent() override;
  // The page left also lets go of its copy of the value.
  void PageChanging(TDBViewForm *leaving) override;

protected:
  std::span<const TViewerPage> Pages() const override;
};
