// zkDBEditLookupSrc: the lookup edit as the forms place it (TzkDBEditLookup). Its
// behaviour, its options and its events are TCustomZkDBEditLookup's, in LookupEdit.h.
#pragma once

#include "components/LookupEdit.h"

/// The lookup edit of the forms.
class TzkDBEditLookup : public TCustomZkDBEditLookup {
    Q_OBJECT
public:
    explicit TzkDBEditLookup(QWidget* parent = nullptr) : TCustomZkDBEditLookup(parent) {}
};
