"""Compares a rendered page with its reference image: compare_image.py <page.png> <reference.png>.

Grey levels are compared pixel by pixel. The page matches when the mean difference over the page
is small and no 16-pixel square differs much on average: anti-aliasing shifts single edge pixels
all over the page, while a changed word or figure darkens or clears whole squares.
Prints the two measures; exits 0 on a match."""
import sys

from PIL import Image, ImageChops, ImageStat

MEAN_LIMIT = 1.5
BLOCK = 16
BLOCK_LIMIT = 20.0

page = Image.open(sys.argv[1]).convert("L")
reference = Image.open(sys.argv[2]).convert("L")
if page.size != reference.size:
    print(f"size {page.size} differs from {reference.size}")
    sys.exit(1)
difference = ImageChops.difference(page, reference)
mean = ImageStat.Stat(difference).mean[0]
worst = 0.0
for top in range(0, page.size[1], BLOCK):
    for left in range(0, page.size[0], BLOCK):
        square = difference.crop((left, top, min(left + BLOCK, page.size[0]), min(top + BLOCK, page.size[1])))
        worst = max(worst, ImageStat.Stat(square).mean[0])
print(f"mean {mean:.3f} worst square {worst:.1f}")
sys.exit(0 if mean <= MEAN_LIMIT and worst <= BLOCK_LIMIT else 1)
