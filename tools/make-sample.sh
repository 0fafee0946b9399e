#!/bin/sh
# Makes the sample book: OUT/sample.ztk (scrambled, with a title) and
# OUT/sample.zip holding the same pages, made with ImageMagick's convert,
# JxrEncApp and zip and packed with the razu-tool given.
#
# Each page is 600 x 800, one solid colour with its number, big and white, in
# the top third; the centre of every page is its plain colour, so a viewer
# showing a page can be checked by the colour at the centre of its window:
#
#   entry  file        format       colour (R, G, B)
#   0      page1.png   PNG          220  40  40  red
#   1      page2.jpg   JPEG          40 160  60  green
#   2      page3.jxr   JPEG XR       40  80 220  blue
#   3      page4.png   PNG          230 200  40  yellow
#   4      page5.jpg   JPEG         150  60 190  purple
#   5      page6.jxr   JPEG XR       30 180 190  teal
#
# PNG and JPEG XR (lossless) keep the colour exactly; the JPEG pages come
# back within a few units of it.
#
# Usage: make-sample.sh OUT RAZU_TOOL
set -eu
out=$1
tool=$2
pages=$out/pages
rm -rf "$pages"
mkdir -p "$pages"

# page NUMBER FORMAT R,G,B
page() {
    name=$pages/page$1
    set -- "$1" "$2" -size 600x800 "xc:rgb($3)" -font DejaVu-Sans-Bold -pointsize 300 \
        -gravity North -fill white -stroke black -strokewidth 6 -annotate +0+20 "$1"
    number=$1
    format=$2
    shift 2
    case $format in
    png) convert "$@" -depth 8 "PNG24:$name.png" ;;
    jpg) convert "$@" -quality 95 "$name.jpg" ;;
    jxr)
        # JxrEncApp reads BMP, PNM or TIFF, not PNG.
        convert "$@" "BMP3:$out/page$number.bmp"
        JxrEncApp -i "$out/page$number.bmp" -o "$name.jxr" -q 1 >/dev/null
        rm -f "$out/page$number.bmp"
        ;;
    esac
}

page 1 png 220,40,40
page 2 jpg 40,160,60
page 3 jxr 40,80,220
page 4 png 230,200,40
page 5 jpg 150,60,190
page 6 jxr 30,180,190

"$tool" pack --scramble 1 --title "razu sample book" --writer "razu" "$pages" "$out/sample.ztk.part"
mv "$out/sample.ztk.part" "$out/sample.ztk"
rm -f "$out/sample.zip.part"
(cd "$pages" && zip -q -X ../sample.zip.part page1.png page2.jpg page3.jxr page4.png page5.jpg page6.jxr)
mv "$out/sample.zip.part" "$out/sample.zip"
