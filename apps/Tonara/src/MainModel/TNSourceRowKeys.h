// TNSourceRowKeys: fills the sources' row-key table (SourceRowKeys) with every row value and alert flag the
// row markup binds to by name.
#pragma once

// Once per process, from the application's markup start-up, before a row
// reads; a second call changes nothing. Main thread.
void TNInstallSourceRowKeys();
