#pragma once
// Removal of a folder tree relative to open folders, never through a link: a
// link anywhere in the tree, the named entry included, is removed itself and
// what it points to is left alone. A folder swapped for a link while the walk
// runs is not entered either (each folder is opened with O_NOFOLLOW).

// Removes name in folder (a descriptor) with everything below it. True also
// when nothing is there; false with errno set at the first failure.
bool removeTreeAt(int folder, const char* name);

// Removes everything inside the open folder, which itself stays.
bool removeEntriesIn(int folder);
