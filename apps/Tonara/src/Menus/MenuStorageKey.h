// MenuStorageKey: the keys of a menu component's storage, in their order, and their names.
#pragma once

// What each key holds, and what its absence means, is told where it is read:
// MenuView's readers, MenuItem's, the item producers. A value stored under a
// key in a type other than the one its reader expects reads as absent.
// `enviroment` is spelt so, as the stored key always was. Any thread.

enum class MenuStorageKey {
    mID,
    enviroment,
    isDisabled,
    isHidden,
    onOpen,
    onClose,
    onEvent,
    isSelected,
    showStateColumn,
    highlightable,
    isAlternate,
    modifierFlags,
    keyEquivalent,
    showKeyEquivalentColumn,
    title,
    // Nothing stores or reads these five.
    indent,
    size,
    lazyLoad,
    owner,
    refCount,
    selector,
    selectorTarget,
};

// The case's name, as written above ("enviroment").
const char* menuStorageKeyName(MenuStorageKey key);
