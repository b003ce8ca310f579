#!/usr/bin/env python3
"""Writes the editor's icons and its splash picture as SVG files.

Every picture is drawn here from plain shapes; run it again after a change:
    python3 editor/shell/resources/make_icons.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, "icons")
BITMAPS = os.path.join(HERE, "bitmaps")

BLUE, DBLUE, LBLUE = "#2f6fd0", "#1d4a8f", "#9cc4ff"
GREEN, RED, YELLOW, ORANGE = "#2e9d4a", "#d03b2f", "#f2c230", "#ef8a22"
GREY, DGREY, LGREY, WHITE = "#8a8f98", "#4a4f58", "#d8dbe0", "#ffffff"


def svg(body, size=16):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 16 16">{body}</svg>\n')


def cube(c1=LBLUE, c2=BLUE, c3=DBLUE):
    return (f'<path d="M8 1.5 14 4.5 8 7.5 2 4.5Z" fill="{c1}" stroke="{c3}" stroke-width=".7"/>'
            f'<path d="M2 4.5 8 7.5 8 14.5 2 11.5Z" fill="{c2}" stroke="{c3}" stroke-width=".7"/>'
            f'<path d="M14 4.5 8 7.5 8 14.5 14 11.5Z" fill="{c3}" stroke="{c3}" stroke-width=".7"/>')


def sheet(fill=WHITE, lines=DGREY):
    return (f'<path d="M3 1.5h7l3 3v10H3Z" fill="{fill}" stroke="{DGREY}" stroke-width=".8"/>'
            f'<path d="M5 6h6M5 8.5h6M5 11h4" stroke="{lines}" stroke-width="1"/>')


def disc(color, mark):
    return f'<circle cx="8" cy="8" r="6.5" fill="{color}" stroke="{DGREY}" stroke-width=".6"/>{mark}'


def arrow(direction):
    d = "M10.5 3 5 8l5.5 5" if direction == "left" else "M5.5 3 11 8l-5.5 5"
    return f'<path d="{d}" fill="none" stroke="{BLUE}" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>'


FLOPPY = (f'<path d="M2 2h10l2 2v10H2Z" fill="{BLUE}" stroke="{DBLUE}" stroke-width=".8"/>'
          f'<rect x="4.5" y="2.5" width="6" height="4" fill="{WHITE}"/>'
          f'<rect x="4" y="9" width="8" height="4.5" fill="{LGREY}"/>')

ICON_BODIES = {
    # The program and the status bar.
    128: cube(),
    260: cube(),
    # Log button: normal and flashing.
    261: sheet(),
    381: sheet(fill=YELLOW, lines=RED),
    # Log levels (shown at 12 x 12).
    262: disc(BLUE, f'<rect x="7.1" y="6.5" width="1.8" height="6" fill="{WHITE}"/><circle cx="8" cy="4.3" r="1.1" fill="{WHITE}"/>'),
    382: (f'<path d="M8 1.5 15 14.5H1Z" fill="{YELLOW}" stroke="{DGREY}" stroke-width=".7"/>'
          f'<rect x="7.1" y="5.5" width="1.8" height="5" fill="{DGREY}"/><circle cx="8" cy="12.4" r="1" fill="{DGREY}"/>'),
    383: disc(RED, f'<path d="M5 5l6 6M11 5l-6 6" stroke="{WHITE}" stroke-width="2"/>'),
    384: disc(GREY, f'<path d="M6 6.2a2 2 0 1 1 2.8 1.8c-.6.3-.8.7-.8 1.5" fill="none" stroke="{WHITE}" stroke-width="1.6"/><circle cx="8" cy="12" r="1" fill="{WHITE}"/>'),
    # Clear the log, save the log.
    385: sheet() + f'<path d="M9 9l5 5M14 9l-5 5" stroke="{RED}" stroke-width="2"/>',
    386: FLOPPY,
    # Command panel tabs.
    241: (f'<path d="M8 1l2 5h5l-4 3.2 1.6 5.3L8 11.3 3.4 14.5 5 9.2 1 6h5Z" fill="{YELLOW}" stroke="{ORANGE}" stroke-width=".7"/>'),
    252: sheet() + f'<circle cx="11.5" cy="11.5" r="3" fill="{GREY}" stroke="{DGREY}" stroke-width=".7"/><circle cx="11.5" cy="11.5" r="1" fill="{WHITE}"/>',
    # Mode pages.
    163: cube("#b7e0a8", GREEN, "#1f6b33"),
    149: (f'<rect x="1.5" y="5" width="9" height="7" rx="1" fill="{DGREY}"/>'
          f'<path d="M10.5 7.5 14.5 5v7l-4-2.5Z" fill="{DGREY}"/><circle cx="6" cy="8.5" r="2" fill="{LBLUE}"/>'),
    # Cameras: the view's own (177), walking (237), type 2 (238), orbiting
    # (379), animated (400); pick the view's camera (184), look through the
    # camera (360), pick a reference object (410), rollup page header (298).
    177: (f'<rect x="1.5" y="6" width="8" height="6" rx="1" fill="{GREY}"/>'
          f'<path d="M9.5 8 13 6v6l-3.5-2Z" fill="{GREY}"/><rect x="11" y="1.5" width="3.5" height="3.5" fill="none" stroke="{DBLUE}" stroke-width=".8"/>'),
    237: (f'<rect x="1.5" y="3" width="8" height="6" rx="1" fill="{DGREY}"/><path d="M9.5 5 13 3v6l-3.5-2Z" fill="{DGREY}"/>'
          f'<path d="M3 15l2-4 2 4M10 15l2-4 2 4" fill="none" stroke="{GREEN}" stroke-width="1.3"/>'),
    238: (f'<rect x="1.5" y="6" width="8" height="6" rx="1" fill="{DGREY}"/><path d="M9.5 8 13 6v6l-3.5-2Z" fill="{DGREY}"/>'
          f'<path d="M2 3.5q3-2.5 6 0t6 0" fill="none" stroke="{BLUE}" stroke-width="1.3"/>'),
    379: (f'<rect x="4" y="6" width="7" height="5" rx="1" fill="{DGREY}"/><path d="M11 7.5 13.5 6v5L11 9.5Z" fill="{DGREY}"/>'
          f'<ellipse cx="8" cy="8.5" rx="7" ry="5.5" fill="none" stroke="{ORANGE}" stroke-width="1.1" stroke-dasharray="2.5 1.2"/>'),
    400: (f'<rect x="1.5" y="5" width="8" height="6" rx="1" fill="{DGREY}"/><path d="M9.5 7 13 5v6l-3.5-2Z" fill="{DGREY}"/>'
          f'<circle cx="12" cy="12.5" r="3" fill="{RED}"/><path d="M11 11v3l2.5-1.5Z" fill="{WHITE}"/>'),
    184: (f'<rect x="1.5" y="1.5" width="13" height="13" fill="none" stroke="{GREY}" stroke-width=".8" stroke-dasharray="2 1"/>'
          f'<rect x="3.5" y="5.5" width="6.5" height="5" rx="1" fill="{DGREY}"/><path d="M10 7 12.5 5.5v5L10 9Z" fill="{DGREY}"/>'),
    360: (f'<rect x="1.5" y="2.5" width="13" height="11" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".8"/>'
          f'<circle cx="8" cy="8" r="3" fill="{WHITE}" stroke="{DBLUE}" stroke-width=".9"/><circle cx="8" cy="8" r="1.2" fill="{DBLUE}"/>'),
    410: (f'<path d="M2 2l5 12 1.6-4.4L13 8Z" fill="{WHITE}" stroke="{DGREY}" stroke-width=".9"/>'
          f'<circle cx="12" cy="12" r="2.5" fill="{ORANGE}"/>'),
    298: (f'<rect x="2" y="2" width="12" height="12" rx="2" fill="{LGREY}" stroke="{GREY}" stroke-width=".8"/>'
          f'<path d="M5 7l3 3 3-3" fill="none" stroke="{DGREY}" stroke-width="1.6"/>'),
    374: (f'<rect x="1.5" y="1.5" width="13" height="13" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".8"/>'
          f'<path d="M4 10a2 2 0 0 1 2-2 3 3 0 0 1 5.5 1 1.6 1.6 0 0 1 .5 3H4.5A1.5 1.5 0 0 1 4 10Z" fill="{WHITE}"/>'),
    302: (f'<path d="M2 5q3-2 6 0t6 0M2 8.5q3-2 6 0t6 0M2 12q3-2 6 0t6 0" fill="none" stroke="{GREY}" stroke-width="1.6"/>'),
    398: (f'<circle cx="8" cy="8" r="3.3" fill="{YELLOW}" stroke="{ORANGE}" stroke-width=".8"/>'
          f'<path d="M8 .8v2.4M8 12.8v2.4M.8 8h2.4M12.8 8h2.4M2.9 2.9l1.7 1.7M11.4 11.4l1.7 1.7M2.9 13.1l1.7-1.7M11.4 4.6l1.7-1.7" stroke="{ORANGE}" stroke-width="1.2"/>'),
    376: (f'<circle cx="6" cy="8" r="4.3" fill="{LBLUE}" stroke="{BLUE}" stroke-width="1"/>'
          f'<circle cx="10.5" cy="8" r="4.3" fill="none" stroke="{RED}" stroke-width="1.2"/>'),
    363: (f'<rect x="1.5" y="2" width="13" height="12" fill="{WHITE}" stroke="{DGREY}" stroke-width=".8"/>'
          f'<rect x="1.5" y="2" width="13" height="2.5" fill="{BLUE}"/>'
          f'<rect x="3.5" y="7" width="4" height="2.5" fill="{GREEN}"/><rect x="8.5" y="7" width="4" height="2.5" fill="{ORANGE}"/>'
          f'<rect x="3.5" y="10.5" width="9" height="1.5" fill="{LGREY}"/>'),
    # Menu commands.
    253: (f'<path d="M1.5 4h4l1.5 1.5h7.5v8h-13Z" fill="{YELLOW}" stroke="{ORANGE}" stroke-width=".8"/>'),
    254: FLOPPY,
    340: f'<path d="M3.5 3.5l9 9M12.5 3.5l-9 9" stroke="{RED}" stroke-width="2.6" stroke-linecap="round"/>',
    343: (f'<circle cx="6.5" cy="6.5" r="4.3" fill="{LBLUE}" stroke="{DBLUE}" stroke-width="1.3"/>'
          f'<path d="M9.7 9.7 14.5 14.5" stroke="{DGREY}" stroke-width="2.4" stroke-linecap="round"/>'),
    361: arrow("left"),
    362: arrow("right"),
    364: (f'<path d="M1 13 5 6h10l-4 7Z" fill="#cfe7c2" stroke="{GREEN}" stroke-width=".8"/>'
          f'<path d="M3 9.5h10M7.7 6 5 13M11 6l-3 7" stroke="{GREEN}" stroke-width=".6"/>'),
    356: (f'<rect x="1.5" y="1.5" width="6" height="6" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".7"/>'
          f'<rect x="8.5" y="1.5" width="6" height="6" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".7"/>'
          f'<rect x="1.5" y="8.5" width="6" height="6" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".7"/>'
          f'<rect x="8.5" y="8.5" width="6" height="6" fill="{YELLOW}" stroke="{DBLUE}" stroke-width=".7"/>'),
    366: (f'<defs><radialGradient id="g" cx=".35" cy=".35" r=".7"><stop offset="0" stop-color="{WHITE}"/>'
          f'<stop offset="1" stop-color="{RED}"/></radialGradient></defs><circle cx="8" cy="8" r="6.5" fill="url(#g)"/>'),
    # Material library: apply, rename; the list-mode button of thumbnail lists.
    201: f'<path d="M2.5 8.5 6.5 12.5 13.5 3.5" fill="none" stroke="{GREEN}" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>',
    365: (f'<path d="M3 13l1-3.5 7.5-7.5 2.5 2.5L6.5 12Z" fill="{YELLOW}" stroke="{DGREY}" stroke-width=".8"/>'
          f'<path d="M2 14.5h12" stroke="{BLUE}" stroke-width="1.2"/>'),
    219: (f'<rect x="1.5" y="1.5" width="5.5" height="5.5" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".7"/>'
          f'<rect x="9" y="1.5" width="5.5" height="5.5" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".7"/>'
          f'<path d="M1.5 10h13M1.5 12.5h13M1.5 15h13" stroke="{DGREY}" stroke-width="1"/>'),
    267: (f'<rect x="2" y="3" width="12" height="10" rx="1" fill="{DGREY}"/>'
          f'<path d="M4.5 6.5 7 8.5 4.5 10.5M8.5 11h3" fill="none" stroke="{WHITE}" stroke-width="1.2"/>'),
    355: f'<path d="M4 2.5 13.5 8 4 13.5Z" fill="{GREEN}" stroke="#1f6b33" stroke-width=".8"/>',
    296: (f'<path d="M2 4h12M2 8h12M2 12h12" stroke="{GREY}" stroke-width="1.2"/>'
          f'<rect x="9" y="2.5" width="2.5" height="3" fill="{BLUE}"/><rect x="4" y="6.5" width="2.5" height="3" fill="{BLUE}"/>'
          f'<rect x="7" y="10.5" width="2.5" height="3" fill="{BLUE}"/>'),
    348: (f'<rect x="1.5" y="4.5" width="13" height="9" rx="1" fill="{DGREY}"/><rect x="5" y="2.5" width="5" height="2.5" fill="{DGREY}"/>'
          f'<circle cx="8" cy="9" r="2.8" fill="{LBLUE}" stroke="{WHITE}" stroke-width=".8"/>'),
    354: (f'<path d="M1 11 11 1l4 4L5 15Z" fill="{YELLOW}" stroke="{ORANGE}" stroke-width=".8"/>'
          f'<path d="M4 8l1.5 1.5M6 6l1.5 1.5M8 4l1.5 1.5M10 2l1.5 1.5" stroke="{DGREY}" stroke-width=".8"/>'),
    345: (f'<path d="M8 1v14M1 8h14" stroke="{BLUE}" stroke-width="1.6"/>'
          f'<path d="M8 .5 10 3H6ZM8 15.5 10 13H6ZM.5 8 3 6v4ZM15.5 8 13 6v4Z" fill="{BLUE}"/>'),
    346: (f'<path d="M13 8a5 5 0 1 1-1.5-3.6" fill="none" stroke="{GREEN}" stroke-width="1.8"/>'
          f'<path d="M13.8 1.8v4.4H9.4Z" fill="{GREEN}"/>'),
    347: (f'<rect x="1.5" y="8.5" width="6" height="6" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".7"/>'
          f'<path d="M6 10 13 3" stroke="{RED}" stroke-width="1.6"/><path d="M14.5 1.5v5l-5-5Z" fill="{RED}"/>'),
    # Tool-button bar.
    183: (f'<ellipse cx="8" cy="8.5" rx="6.5" ry="3" fill="none" stroke="{GREEN}" stroke-width="1.4"/>'
          f'<path d="M12.5 3.5 15 6.8l-4 .6Z" fill="{GREEN}"/>' + f'<circle cx="8" cy="8.5" r="2.2" fill="{BLUE}"/>'),
    186: f'<path d="M4.5 6.5h7L8 10.5Z" fill="{DGREY}"/>',
    280: (f'<path d="M4 6.5h6.5a3.5 3.5 0 0 1 0 7H6" fill="none" stroke="{BLUE}" stroke-width="1.8"/>'
          f'<path d="M1 6.5 5 3v7Z" fill="{BLUE}"/>'),
    359: (f'<path d="M12 6.5H5.5a3.5 3.5 0 0 0 0 7H10" fill="none" stroke="{BLUE}" stroke-width="1.8"/>'
          f'<path d="M15 6.5 11 3v7Z" fill="{BLUE}"/>'),
    342: (f'<circle cx="9" cy="2.8" r="1.7" fill="{DGREY}"/>'
          f'<path d="M8.5 5 7 9.5l3 2 1 3.5M7 9.5 5 14.5M8.2 6.5 11.5 8.5M8.2 6.5 5 8" fill="none" stroke="{DGREY}" '
          f'stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>'),
    344: (f'<rect x="1" y="1" width="14" height="14" fill="none" stroke="{GREY}" stroke-width=".8"/>'
          f'<path d="M8 1v14M1 8h14" stroke="{GREY}" stroke-width=".8"/>'
          f'<circle cx="6.5" cy="6.5" r="3.3" fill="{LBLUE}" stroke="{DBLUE}" stroke-width="1.2"/>'
          f'<path d="M9 9l4.5 4.5" stroke="{DGREY}" stroke-width="2" stroke-linecap="round"/>'),
    349: (f'<path d="M2 14 14 2" stroke="{LGREY}" stroke-width="3.4"/><path d="M2 14 14 2" stroke="{DBLUE}" stroke-width="1.4"/>'
          f'<text x="1" y="6.5" font-size="6" font-family="sans-serif" font-weight="bold" fill="{RED}">AA</text>'),
    351: (f'<path d="M8 1.5v13M1.5 8h13" stroke="{DGREY}" stroke-width="1.2"/>'
          f'<path d="M8 1 10 3.5H6ZM8 15 10 12.5H6ZM1 8 3.5 6v4ZM15 8 12.5 6v4Z" fill="{DGREY}"/>'
          f'<rect x="5.5" y="5.5" width="5" height="5" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".7"/>'),
    352: (f'<path d="M8 1.5v13" stroke="{DGREY}" stroke-width="1.4"/>'
          f'<path d="M8 1 11 4.5H5ZM8 15 11 11.5H5Z" fill="{DGREY}"/>'
          f'<rect x="1.5" y="6" width="4" height="4" fill="{YELLOW}" stroke="{ORANGE}" stroke-width=".7"/>'),
    353: (f'<path d="M8 1.5v13" stroke="{DGREY}" stroke-width="1.4"/>'
          f'<path d="M8 1 11 4.5H5ZM8 15 11 11.5H5Z" fill="{DGREY}"/>'
          f'<rect x="1" y="5" width="3" height="3" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".6"/>'
          f'<rect x="1" y="8.5" width="3" height="3" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".6"/>'
          f'<rect x="12" y="5" width="3" height="3" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".6"/>'
          f'<rect x="12" y="8.5" width="3" height="3" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".6"/>'),
    399: (f'<rect x="1.5" y="1.5" width="11" height="9" fill="{LBLUE}" fill-opacity=".4" stroke="{DBLUE}" '
          f'stroke-width=".9" stroke-dasharray="2 1"/>'
          f'<path d="M9 8l2.6 7 1-2.8 2.9-1Z" fill="{WHITE}" stroke="{DGREY}" stroke-width=".8"/>'),
    275: disc(BLUE, f'<path d="M5.8 6a2.2 2.2 0 1 1 3 2c-.7.3-.8.8-.8 1.6" fill="none" stroke="{WHITE}" stroke-width="1.7"/><circle cx="8" cy="12.2" r="1.1" fill="{WHITE}"/>'),
    276: (f'<rect x="1.5" y="2.5" width="13" height="11" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".8"/>'
          f'<path d="M2 13 6 8l3 3 2-2 3.5 4Z" fill="{GREEN}"/><circle cx="11" cy="5.5" r="1.5" fill="{YELLOW}"/>'),
    278: (f'<rect x="4" y="6" width="8" height="6" rx="1.5" fill="{GREY}" stroke="{DGREY}" stroke-width=".8"/>'
          f'<path d="M6 2v4M10 2v4M8 12v3" stroke="{DGREY}" stroke-width="1.5"/>'),
    282: (f'<rect x="1.5" y="1.5" width="13" height="13" fill="{WHITE}" stroke="{DGREY}" stroke-width=".8"/>'
          f'<path d="M2 2h4v4H2ZM10 2h4v4h-4ZM6 6h4v4H6ZM2 10h4v4H2ZM10 10h4v4h-4Z" fill="{DGREY}"/>'),
    290: (f'<rect x="1.5" y="2.5" width="13" height="11" fill="{DGREY}"/>'
          f'<path d="M3 4h1.5M3 7h1.5M3 10h1.5M11.5 4H13M11.5 7H13M11.5 10H13" stroke="{WHITE}" stroke-width="1.2"/>'
          f'<rect x="5.5" y="4" width="5" height="8" fill="{LBLUE}"/>'),
    295: (f'<path d="M6 12.5V3.5l7-1.5v9" fill="none" stroke="{DBLUE}" stroke-width="1.4"/>'
          f'<ellipse cx="4.3" cy="12.5" rx="2" ry="1.6" fill="{DBLUE}"/><ellipse cx="11.3" cy="11" rx="2" ry="1.6" fill="{DBLUE}"/>'),
    297: (FLOPPY + f'<path d="M9 12.5h5.5M12.5 10.5l2 2-2 2" fill="none" stroke="{GREEN}" stroke-width="1.4"/>'),
    299: (sheet() + f'<path d="M8.5 11.5l2 2 4-5" fill="none" stroke="{GREEN}" stroke-width="1.8"/>'),
    322: (f'<rect x="1.5" y="1.5" width="9" height="9" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".8"/>'
          f'<rect x="5.5" y="5.5" width="9" height="9" fill="{WHITE}" stroke="{DBLUE}" stroke-width=".8"/>'),
    411: (f'<path d="M7 2v12L1.5 14Z" fill="{BLUE}"/><path d="M9 2v12l5.5 0Z" fill="none" stroke="{BLUE}" stroke-width=".9" stroke-dasharray="1.5 1"/>'
          f'<path d="M8 .5v15" stroke="{DGREY}" stroke-width=".8"/>'),
    404: (f'<circle cx="8" cy="4" r="2.2" fill="{ORANGE}"/><path d="M8 6.5v4.5M8 11l-3 4M8 11l3 4M4 8h8" stroke="{ORANGE}" stroke-width="1.6"/>'),
    # Material categories: normal and bump.
    223: (f'<defs><radialGradient id="g" cx=".35" cy=".35" r=".7"><stop offset="0" stop-color="{WHITE}"/>'
          f'<stop offset="1" stop-color="{BLUE}"/></radialGradient></defs><circle cx="8" cy="8" r="6.5" fill="url(#g)"/>'),
    227: (f'<defs><radialGradient id="g" cx=".35" cy=".35" r=".7"><stop offset="0" stop-color="{WHITE}"/>'
          f'<stop offset="1" stop-color="{GREY}"/></radialGradient></defs><circle cx="8" cy="8" r="6.5" fill="url(#g)"/>'
          f'<circle cx="5.5" cy="6" r="1" fill="{DGREY}"/><circle cx="9.5" cy="5" r="1" fill="{DGREY}"/>'
          f'<circle cx="10.5" cy="9.5" r="1" fill="{DGREY}"/><circle cx="6.5" cy="10.5" r="1" fill="{DGREY}"/>'),
    # Model property tabs: material, other.
    255: (f'<circle cx="8" cy="8" r="6.5" fill="{ORANGE}" stroke="{DGREY}" stroke-width=".6"/>'
          f'<path d="M8 1.5A6.5 6.5 0 0 1 14.5 8H8Z" fill="{YELLOW}"/><path d="M8 14.5A6.5 6.5 0 0 1 1.5 8H8Z" fill="{RED}"/>'),
    256: (f'<rect x="2" y="2.5" width="12" height="11" fill="{WHITE}" stroke="{DGREY}" stroke-width=".8"/>'
          f'<path d="M4 5.5h1.5M4 8h1.5M4 10.5h1.5M7 5.5h5M7 8h5M7 10.5h5" stroke="{BLUE}" stroke-width="1.2"/>'),
    # Material panel: preview models, storing in the library, page titles.
    242: (f'<defs><radialGradient id="b" cx=".35" cy=".35" r=".7"><stop offset="0" stop-color="{WHITE}"/>'
          f'<stop offset="1" stop-color="{GREY}"/></radialGradient></defs><circle cx="8" cy="8" r="6" fill="url(#b)"/>'),
    243: cube(LGREY, GREY, DGREY),
    244: (f'<path d="M3 4v8a5 2 0 0 0 10 0V4" fill="{GREY}" stroke="{DGREY}" stroke-width=".7"/>'
          f'<ellipse cx="8" cy="4" rx="5" ry="2" fill="{LGREY}" stroke="{DGREY}" stroke-width=".7"/>'),
    257: f'<path d="M1.5 11 6 5h8.5L10 11Z" fill="{LGREY}" stroke="{DGREY}" stroke-width=".8"/>',
    367: (f'<circle cx="7" cy="8" r="5.5" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".7"/>'
          f'<path d="M12 9v6M9 12h6" stroke="{GREEN}" stroke-width="2"/>'),
    393: sheet(),
    394: (f'<circle cx="8" cy="6.5" r="4.5" fill="{YELLOW}" stroke="{ORANGE}" stroke-width=".8"/>'
          f'<rect x="6" y="11" width="4" height="3.5" fill="{GREY}"/>'),
    285: f'<rect x="2" y="2" width="12" height="12" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".8"/><text x="5" y="12" font-size="9" fill="{DBLUE}">1</text>',
    388: f'<rect x="2" y="2" width="12" height="12" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".8"/><text x="5" y="12" font-size="9" fill="{DBLUE}">2</text>',
    396: (f'<rect x="2" y="2" width="12" height="12" fill="{LGREY}" stroke="{DGREY}" stroke-width=".8"/>'
          f'<path d="M4 12 12 4" stroke="{WHITE}" stroke-width="2"/>'),
    391: (f'<rect x="2" y="2" width="8" height="8" fill="{BLUE}"/>'
          f'<rect x="6" y="6" width="8" height="8" fill="{LBLUE}" fill-opacity=".6" stroke="{DBLUE}" stroke-width=".6"/>'),
    397: f'<path d="M2 14C6 14 8 2 14 2" fill="none" stroke="{RED}" stroke-width="1.6"/><path d="M2 14 14 2" stroke="{GREY}" stroke-width=".6"/>',
    392: (f'<circle cx="6" cy="8" r="4.5" fill="{RED}" fill-opacity=".7"/>'
          f'<circle cx="10" cy="8" r="4.5" fill="{BLUE}" fill-opacity=".7"/>'),
    395: f'<circle cx="4" cy="8" r="1.5" fill="{DGREY}"/><circle cx="8" cy="8" r="1.5" fill="{DGREY}"/><circle cx="12" cy="8" r="1.5" fill="{DGREY}"/>',
    217: f'<path d="M8 2v12" stroke="{GREY}" stroke-width="1.5" stroke-dasharray="2 2"/>',
    373: f'<path d="M8 2v12" stroke="{BLUE}" stroke-width="2"/><path d="M5 5 8 2l3 3M5 11l3 3 3-3" fill="none" stroke="{BLUE}" stroke-width="1.4"/>',
    # Model browser: import, group, export.
    339: (f'<path d="M2 9v5h12V9" fill="none" stroke="{DGREY}" stroke-width="1.4"/>'
          f'<path d="M8 1.5v8M4.8 6.5 8 9.8l3.2-3.3" fill="none" stroke="{GREEN}" stroke-width="1.8"/>'),
    403: (f'<rect x="1.5" y="1.5" width="13" height="13" fill="none" stroke="{DGREY}" stroke-width=".8" stroke-dasharray="2 1"/>'
          f'<rect x="3.5" y="3.5" width="4" height="4" fill="{GREEN}"/><rect x="8.5" y="3.5" width="4" height="4" fill="{BLUE}"/>'
          f'<rect x="6" y="8.5" width="4" height="4" fill="{ORANGE}"/>'),
    409: (f'<path d="M2 9v5h12V9" fill="none" stroke="{DGREY}" stroke-width="1.4"/>'
          f'<path d="M8 10V1.8M4.8 5 8 1.7 11.2 5" fill="none" stroke="{BLUE}" stroke-width="1.8"/>'),
    # Group editor: the tree's group, model, camera and panel; the buttons
    # new, delete, add, remove, select, up, down, to the top, to the bottom.
    357: (f'<path d="M1.5 4h4l1.5 1.5h7.5v8h-13Z" fill="{YELLOW}" stroke="{ORANGE}" stroke-width=".8"/>'
          f'<rect x="4" y="8" width="3" height="3" fill="{GREEN}"/><rect x="8.5" y="8" width="3" height="3" fill="{BLUE}"/>'),
    387: cube("#b7e0a8", GREEN, "#1f6b33"),
    389: (f'<rect x="1.5" y="5" width="9" height="7" rx="1" fill="{DGREY}"/><path d="M10.5 7.5 14.5 5v7l-4-2.5Z" fill="{DGREY}"/>'),
    401: (f'<rect x="1.5" y="2.5" width="13" height="11" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".8"/>'
          f'<rect x="3.5" y="5" width="5" height="2" fill="{WHITE}"/><rect x="3.5" y="9" width="9" height="2" fill="{WHITE}"/>'),
    378: (f'<path d="M1.5 4h4l1.5 1.5h7.5v8h-13Z" fill="{YELLOW}" stroke="{ORANGE}" stroke-width=".8"/>'
          f'<path d="M8 7.5v5M5.5 10h5" stroke="{GREEN}" stroke-width="1.8"/>'),
    375: (f'<path d="M1.5 4h4l1.5 1.5h7.5v8h-13Z" fill="{YELLOW}" stroke="{ORANGE}" stroke-width=".8"/>'
          f'<path d="M5.8 7.8l4.4 4.4M10.2 7.8l-4.4 4.4" stroke="{RED}" stroke-width="1.8"/>'),
    358: cube() + f'<path d="M12.5 9v6M9.5 12h6" stroke="{GREEN}" stroke-width="2"/>',
    377: cube() + f'<path d="M9.5 12h6" stroke="{RED}" stroke-width="2"/>',
    350: (f'<rect x="1.5" y="1.5" width="13" height="13" fill="none" stroke="{BLUE}" stroke-width=".8" stroke-dasharray="2 1"/>'
          f'<path d="M5 4l4 10 1.3-3.7L14 9Z" fill="{WHITE}" stroke="{DGREY}" stroke-width=".9"/>'),
    424: f'<path d="M8 3v10M4 7l4-4 4 4" fill="none" stroke="{BLUE}" stroke-width="2"/>',
    425: f'<path d="M8 13V3M4 9l4 4 4-4" fill="none" stroke="{BLUE}" stroke-width="2"/>',
    426: f'<path d="M3 2.5h10M8 5v9M4 9l4-4 4 4" fill="none" stroke="{BLUE}" stroke-width="2"/>',
    427: f'<path d="M3 13.5h10M8 11V2M4 7l4 4 4-4" fill="none" stroke="{BLUE}" stroke-width="2"/>',
    # Collision page: show the collision scene; sky box editor: the hint.
    271: (f'<path d="M1 8q7-7 14 0q-7 7-14 0Z" fill="{WHITE}" stroke="{DGREY}" stroke-width=".9"/>'
          f'<circle cx="8" cy="8" r="2.6" fill="{BLUE}"/>'),
    291: disc(BLUE, f'<rect x="7.1" y="6.5" width="1.8" height="6" fill="{WHITE}"/><circle cx="8" cy="4.3" r="1.1" fill="{WHITE}"/>'),
    # Interface designer: create a panel; the panel list (system panel,
    # picture, button, switch, navigation map) and the page list (page, page of kind 2).
    196: (f'<rect x="1.5" y="3.5" width="10" height="8" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".8"/>'
          f'<path d="M12.5 9v6M9.5 12h6" stroke="{GREEN}" stroke-width="1.8"/>'),
    402: f'<rect x="1.5" y="2.5" width="13" height="11" fill="{LGREY}" stroke="{DGREY}" stroke-width=".8"/>',
    412: (f'<rect x="1.5" y="2.5" width="13" height="11" fill="{WHITE}" stroke="{DGREY}" stroke-width=".8"/>'
          f'<path d="M2.5 12.5 6.5 7l3 3.5 2-2 2.5 4Z" fill="{GREEN}"/>'),
    413: (f'<rect x="1.5" y="4.5" width="13" height="7" rx="2" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".8"/>'
          f'<path d="M5 8h6" stroke="{DBLUE}" stroke-width="1.2"/>'),
    414: (f'<rect x="1.5" y="5" width="13" height="6" rx="3" fill="{GREY}" stroke="{DGREY}" stroke-width=".8"/>'
          f'<circle cx="11.5" cy="8" r="2.4" fill="{WHITE}" stroke="{DGREY}" stroke-width=".6"/>'),
    415: sheet(fill=LBLUE),
    416: sheet(fill=YELLOW),
    417: (f'<rect x="1.5" y="1.5" width="13" height="13" fill="#b7e0a8" stroke="{DGREY}" stroke-width=".8"/>'
          f'<path d="M8 3.5 10.5 11 8 9.5 5.5 11Z" fill="{RED}"/>'),
    # Panel texture page: flip across, flip down, turn clockwise, turn
    # counter-clockwise.
    326: (f'<path d="M8 1v14" stroke="{DGREY}" stroke-width="1" stroke-dasharray="1.5 1"/>'
          f'<path d="M6.5 3 1.5 8l5 5Z" fill="{BLUE}"/><path d="M9.5 3l5 5-5 5Z" fill="none" stroke="{BLUE}" stroke-width="1"/>'),
    405: (f'<path d="M1 8h14" stroke="{DGREY}" stroke-width="1" stroke-dasharray="1.5 1"/>'
          f'<path d="M3 6.5 8 1.5l5 5Z" fill="{BLUE}"/><path d="M3 9.5l5 5 5-5Z" fill="none" stroke="{BLUE}" stroke-width="1"/>'),
    406: (f'<path d="M3 9a5 5 0 1 0 5-5" fill="none" stroke="{BLUE}" stroke-width="1.6"/>'
          f'<path d="M8 1v6l3-3Z" fill="{BLUE}"/>'),
    407: (f'<path d="M13 9a5 5 0 1 1-5-5" fill="none" stroke="{BLUE}" stroke-width="1.6"/>'
          f'<path d="M8 1v6L5 4Z" fill="{BLUE}"/>'),
    # Alignment strip: align left, right, top, bottom; centre across, down;
    # distribute across, down; same width, height, both.
    312: f'<path d="M2 1v14" stroke="{DGREY}" stroke-width="1.4"/><rect x="3" y="3" width="9" height="4" fill="{BLUE}"/><rect x="3" y="9" width="6" height="4" fill="{LBLUE}"/>',
    313: f'<path d="M14 1v14" stroke="{DGREY}" stroke-width="1.4"/><rect x="4" y="3" width="9" height="4" fill="{BLUE}"/><rect x="7" y="9" width="6" height="4" fill="{LBLUE}"/>',
    314: f'<path d="M1 2h14" stroke="{DGREY}" stroke-width="1.4"/><rect x="3" y="3" width="4" height="9" fill="{BLUE}"/><rect x="9" y="3" width="4" height="6" fill="{LBLUE}"/>',
    321: f'<path d="M1 14h14" stroke="{DGREY}" stroke-width="1.4"/><rect x="3" y="4" width="4" height="9" fill="{BLUE}"/><rect x="9" y="7" width="4" height="6" fill="{LBLUE}"/>',
    315: f'<path d="M8 1v14" stroke="{RED}" stroke-width="1" stroke-dasharray="2 1"/><rect x="3" y="5" width="10" height="6" fill="{BLUE}" fill-opacity=".8"/>',
    316: f'<path d="M1 8h14" stroke="{RED}" stroke-width="1" stroke-dasharray="2 1"/><rect x="5" y="3" width="6" height="10" fill="{BLUE}" fill-opacity=".8"/>',
    317: f'<rect x="1" y="5" width="3" height="6" fill="{BLUE}"/><rect x="6.5" y="5" width="3" height="6" fill="{LBLUE}"/><rect x="12" y="5" width="3" height="6" fill="{BLUE}"/>',
    318: f'<rect x="5" y="1" width="6" height="3" fill="{BLUE}"/><rect x="5" y="6.5" width="6" height="3" fill="{LBLUE}"/><rect x="5" y="12" width="6" height="3" fill="{BLUE}"/>',
    311: f'<rect x="2" y="3" width="12" height="4" fill="{BLUE}"/><rect x="2" y="9" width="12" height="4" fill="{LBLUE}"/>',
    319: f'<rect x="3" y="2" width="4" height="12" fill="{BLUE}"/><rect x="9" y="2" width="4" height="12" fill="{LBLUE}"/>',
    320: f'<rect x="2" y="2" width="5" height="5" fill="{BLUE}"/><rect x="9" y="9" width="5" height="5" fill="{LBLUE}"/><rect x="9" y="2" width="5" height="5" fill="{BLUE}"/>',
    # Image browser: choose the file, cancel, the image editor menu.
    159: f'<path d="M2.5 8.5 6.5 12.5 13.5 3.5" fill="none" stroke="{GREEN}" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>',
    158: f'<path d="M4 4l8 8M12 4l-8 8" stroke="{RED}" stroke-width="2.4" stroke-linecap="round"/>',
    372: (f'<rect x="1.5" y="3.5" width="10" height="9" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".8"/>'
          f'<path d="M2 12 5 8l2 2.5 1.5-1.5L11 12Z" fill="{GREEN}"/>'
          f'<path d="M8 14l1-3 5-5 2 2-5 5Z" fill="{YELLOW}" stroke="{DGREY}" stroke-width=".7"/>'),
    # Stand-alone build dialog: a program made of the scene.
    269: (f'<rect x="1.5" y="2" width="13" height="11" rx="1" fill="{WHITE}" stroke="{DGREY}" stroke-width=".8"/>'
          f'<rect x="1.5" y="2" width="13" height="2.5" fill="{BLUE}"/>'
          f'<path d="M8 6.5 12 8.5 8 10.5 4 8.5Z" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".6"/>'
          f'<path d="M4 8.5v2.5l4 2v-2.5M12 8.5v2.5l-4 2" fill="{BLUE}" stroke="{DBLUE}" stroke-width=".6"/>'),
    # Sound list: play the chosen sound, stop playing.
    341: (f'<rect x="1.5" y="1.5" width="13" height="13" rx="2" fill="{LGREY}" stroke="{GREY}" stroke-width=".8"/>'
          f'<path d="M5.5 4 12 8l-6.5 4Z" fill="{GREEN}" stroke="#1f6b33" stroke-width=".8" stroke-linejoin="round"/>'),
    181: (f'<rect x="1.5" y="1.5" width="13" height="13" rx="2" fill="{LGREY}" stroke="{GREY}" stroke-width=".8"/>'
          f'<rect x="4.5" y="4.5" width="7" height="7" fill="{RED}" stroke="#8f261e" stroke-width=".8"/>'),
    # Size dialog: the link sign beside the three linked sizes.
    174: (f'<rect x="5" y="1" width="6" height="8" rx="3" fill="none" stroke="{DGREY}" stroke-width="1.6"/>'
          f'<rect x="5" y="7" width="6" height="8" rx="3" fill="none" stroke="{BLUE}" stroke-width="1.6"/>'
          f'<path d="M8 5.5v5" stroke="{DGREY}" stroke-width="1.4"/>'),
    # Image viewer: colour channels, alpha channel, blended over the
    # background; one to one, fit the window.
    209: (f'<circle cx="8" cy="5.5" r="4" fill="{RED}" fill-opacity=".75"/>'
          f'<circle cx="5.5" cy="10" r="4" fill="{GREEN}" fill-opacity=".75"/>'
          f'<circle cx="10.5" cy="10" r="4" fill="{BLUE}" fill-opacity=".75"/>'),
    368: (f'<rect x="1.5" y="1.5" width="13" height="13" fill="{WHITE}" stroke="{DGREY}" stroke-width=".8"/>'
          f'<path d="M1.5 1.5h4v4h-4ZM9.5 1.5h4v4h-4ZM5.5 5.5h4v4h-4ZM1.5 9.5h4v4h-4ZM9.5 9.5h4v4h-4Z" fill="{LGREY}"/>'
          f'<text x="3.6" y="12.5" font-size="11" font-family="sans-serif" font-weight="bold" fill="{DGREY}">A</text>'),
    369: (f'<rect x="1.5" y="1.5" width="13" height="13" fill="{WHITE}" stroke="{DGREY}" stroke-width=".8"/>'
          f'<path d="M1.5 1.5h4v4h-4ZM9.5 1.5h4v4h-4ZM5.5 5.5h4v4h-4ZM1.5 9.5h4v4h-4ZM9.5 9.5h4v4h-4Z" fill="{LGREY}"/>'
          f'<path d="M14.5 1.5v13h-13Z" fill="{BLUE}" fill-opacity=".65"/>'),
    370: (f'<rect x="1.5" y="2.5" width="13" height="11" fill="{WHITE}" stroke="{DBLUE}" stroke-width=".8"/>'
          f'<path d="M4.5 6 5.8 5v6M10.2 6 11.5 5v6" fill="none" stroke="{DBLUE}" stroke-width="1.3"/>'
          f'<circle cx="8" cy="6.8" r=".8" fill="{DBLUE}"/><circle cx="8" cy="9.8" r=".8" fill="{DBLUE}"/>'),
    371: (f'<rect x="1.5" y="2.5" width="13" height="11" fill="{LBLUE}" stroke="{DBLUE}" stroke-width=".8"/>'
          f'<path d="M3.5 4.5h3l-3 3ZM12.5 4.5h-3l3 3ZM3.5 11.5h3l-3-3ZM12.5 11.5h-3l3-3Z" fill="{DBLUE}"/>'
          f'<path d="M5 6l2 2M11 6 9 8M5 10l2-2M11 10 9 8" stroke="{DBLUE}" stroke-width=".9"/>'),
}


def model_list_images():
    """Bitmap 135: the model list's 16 x 16 images on magenta (transparent):
    0 a model, 1 a hidden model."""
    def at(i, body):
        return f'<g transform="translate({16 * i} 0)">{body}</g>'
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="16" viewBox="0 0 32 16" '
            'shape-rendering="crispEdges"><rect width="32" height="16" fill="#ff00ff"/>'
            + at(0, cube("#b7e0a8", GREEN, "#1f6b33")) + at(1, cube(LGREY, GREY, DGREY)) + '</svg>\n')


def strip(width, height, images):
    """A bitmap of images side by side, each `width` pixels wide, on magenta
    (the colour an image list makes transparent)."""
    total = width * len(images)
    body = "".join(f'<g transform="translate({width * i} 0)">{b}</g>' for i, b in enumerate(images))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{total}" height="{height}" '
            f'viewBox="0 0 {total} {height}" shape-rendering="crispEdges">'
            f'<rect width="{total}" height="{height}" fill="#ff00ff"/>{body}</svg>\n')


def sound_list_images():
    """Bitmap 137: the sound list's 16 x 16 row image, a note."""
    return strip(16, 16, [ICON_BODIES[295]])


def viewer_tab_images():
    """Bitmap 136: the image viewer's tab images, 18 x 16 each: 0 the file
    on disk, 1 the texture in video memory."""
    picture = (f'<rect x="2.5" y="2.5" width="13" height="11" fill="{WHITE}" stroke="{DGREY}" stroke-width="1"/>'
               f'<path d="M3 13 7 8l3 3 2-2 3 4Z" fill="{GREEN}"/><rect x="11" y="4" width="3" height="3" fill="{YELLOW}"/>')
    chip = (f'<rect x="4" y="3" width="10" height="10" fill="{DGREY}"/>'
            f'<path d="M2 5h2M2 8h2M2 11h2M14 5h2M14 8h2M14 11h2" stroke="{GREY}" stroke-width="1"/>'
            f'<rect x="6" y="5" width="6" height="6" fill="{LBLUE}"/>')
    return strip(18, 16, [picture, chip])


def splash():
    """The splash picture: 700 x 333 pixels."""
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="700" height="333" viewBox="0 0 700 333">',
        '<defs>',
        '<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#0c2348"/><stop offset=".62" stop-color="#2f6fd0"/>'
        '<stop offset="1" stop-color="#9cc4ff"/></linearGradient>',
        '<linearGradient id="floor" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#1b3f7a"/><stop offset="1" stop-color="#0a1a36"/></linearGradient>',
        '<radialGradient id="glow" cx=".5" cy=".5" r=".5"><stop offset="0" stop-color="#fff6c8"/>'
        '<stop offset=".35" stop-color="#f2c230" stop-opacity=".8"/><stop offset="1" stop-color="#f2c230" stop-opacity="0"/></radialGradient>',
        '</defs>',
        '<rect width="700" height="333" fill="url(#sky)"/>',
        '<circle cx="560" cy="96" r="70" fill="url(#glow)"/>',
        '<path d="M0 228 700 228 700 333 0 333Z" fill="url(#floor)"/>',
    ]
    # A floor grid in perspective.
    for i in range(-10, 11):
        x = 350 + i * 70
        parts.append(f'<path d="M350 228 {x * 3 - 700} 333" stroke="#5c8fdc" stroke-opacity=".35" stroke-width="1"/>')
    for y in (236, 248, 265, 290, 325):
        parts.append(f'<path d="M0 {y}H700" stroke="#5c8fdc" stroke-opacity=".35" stroke-width="1"/>')
    # Three blocks standing on the floor.
    def block(x, y, w, h, d, c1, c2, c3):
        return (f'<path d="M{x} {y} l{d} {-d / 2} h{w} l{-d} {d / 2}Z" fill="{c1}"/>'
                f'<path d="M{x} {y} h{w} v{h} h{-w}Z" fill="{c2}"/>'
                f'<path d="M{x + w} {y} l{d} {-d / 2} v{h} l{-d} {d / 2}Z" fill="{c3}"/>')
    parts.append(block(80, 170, 70, 70, 34, "#b7e0a8", "#2e9d4a", "#1f6b33"))
    parts.append(block(170, 130, 46, 110, 24, "#ffd9a8", "#ef8a22", "#a85a12"))
    parts.append(block(236, 190, 90, 50, 40, "#d8dbe0", "#8a8f98", "#4a4f58"))
    parts += [
        '<text x="372" y="178" font-family="DejaVu Sans, Arial, sans-serif" font-size="52" font-weight="bold" '
        'fill="#ffffff">Lumenfield</text>',
        '<text x="376" y="214" font-family="DejaVu Sans, Arial, sans-serif" font-size="24" fill="#dbe8ff">LFD-Studio 4.0731</text>',
        '<text x="20" y="318" font-family="DejaVu Sans, Arial, sans-serif" font-size="12" fill="#9cc4ff">'
        'Lumenfield for Linux</text>',
        '<rect x=".5" y=".5" width="699" height="332" fill="none" stroke="#0c2348"/>',
        '</svg>\n',
    ]
    return "".join(parts)


def main():
    os.makedirs(ICONS, exist_ok=True)
    os.makedirs(BITMAPS, exist_ok=True)
    for icon_id, body in sorted(ICON_BODIES.items()):
        with open(os.path.join(ICONS, f"{icon_id}.svg"), "w", encoding="utf-8") as f:
            f.write(svg(body))
    bitmaps = {135: model_list_images(), 136: viewer_tab_images(), 137: sound_list_images(), 423: splash()}
    for bitmap_id, text in bitmaps.items():
        with open(os.path.join(BITMAPS, f"{bitmap_id}.svg"), "w", encoding="utf-8") as f:
            f.write(text)
    with open(os.path.join(HERE, "editor.qrc"), "w", encoding="utf-8") as f:
        f.write("<RCC>\n  <qresource prefix=\"/\">\n")
        for icon_id in sorted(ICON_BODIES):
            f.write(f"    <file>icons/{icon_id}.svg</file>\n")
        for bitmap_id in sorted(bitmaps):
            f.write(f"    <file>bitmaps/{bitmap_id}.svg</file>\n")
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
