// What a run of the wizard is about: the company and company group it was started for
// and the year it opens. Made once, when the opening step has given the year, and handed
// down by const& to the dialogs, the processes, the journal and the report.
#pragma once

struct RunKey {
    int companyId = 0;
    int companyGroupId = 0;
    int incomingYear = 0;

    /// The year whose series are carried over.
    int outgoingYear() const { return incomingYear - 1; }
};
