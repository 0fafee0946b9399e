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
    // The shelf of covers.
    ID_SHELF,
};
