#pragma once

// Command identifiers of the viewer's own commands; open, exit and about use
// the toolkit's stock identifiers.
enum
{
    ID_TEST = 6,
    ID_NEXT_IMAGE = 7,
    ID_PREV_IMAGE = 8,
    ID_NEXT_10_IMAGES = 9,
    ID_PREV_10_IMAGES = 10,
    ID_FIRST_IMAGE = 11,
    ID_LAST_IMAGE = 12,
    ID_FIT_SIZE = 13,
    ID_ORIGINAL_SIZE = 14,
    // The reading modes, after the commands above.
    ID_FIT_WIDTH = 15,
    ID_ZOOM_IN,
    ID_ZOOM_OUT,
    ID_ROTATE_RIGHT,
    ID_ROTATE_LEFT,
    ID_TWO_PAGES,
    ID_RIGHT_TO_LEFT,
    ID_PAIR_COVER,
    // Finding the page and the book: go to page, the neighbouring books,
    // information, help and preferences, bookmarks and the recent books.
    ID_GO_TO_PAGE = 200,
    ID_NEXT_BOOK,
    ID_PREV_BOOK,
    ID_BOOK_INFO,
    ID_KEYS_HELP,
    ID_PREFERENCES,
    ID_ADD_BOOKMARK,
    ID_RECENT_FIRST,
    ID_RECENT_LAST = ID_RECENT_FIRST + 19,
    ID_BOOKMARK_FIRST,
    ID_BOOKMARK_LAST = ID_BOOKMARK_FIRST + 99,
    // The thumbnails side bar and the continuous strip.
    ID_THUMBNAILS,
    ID_CONTINUOUS,
    // The shelf of covers.
    ID_SHELF,
};
