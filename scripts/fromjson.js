/*
 * fromjson.js -- a simple JSON to DOCX bridge for the Quillmark Pageloom.
 *
 * Usage: the host prepends one statement that defines the document JSON,
 *
 *     var __docJson = { ...the document JSON... };
 *
 * and runs the combined text in the engine, against a new document (normal
 * mode) or against an opened template (template mode). The script builds
 * the content through the global Api; it never saves or closes the
 * document, which is left to the host or to the statements that follow
 * the script.
 *
 * Document JSON fields (full reference: docs/document-json.md):
 *
 *   content          array of elements: the body of a new document
 *   styles           array of style overrides, applied first:
 *                      { "name": "Normal", "align": "justify",
 *                        "spacingBefore": 240, "spacingAfter": 60,
 *                        "indLeft": 0, "indRight": 0, "bold": false,
 *                        "italic": false, "fontSize": 11,
 *                        "fontName": "Arial", "color": "#333333" }
 *                    every key that is present is applied, even false or 0
 *   header, footer   { "headerType" / "footerType": "default" | "even",
 *                      "content": [elements], "firstPageDifferent": true }
 *   firstPageHeader, firstPageFooter
 *                    { "content": [elements] }; either switches the section
 *                    to a different first page
 *   template         path of a template document (set by the host's
 *                    template mode); every other array-valued key then fills
 *                    the placeholder paragraphs {{key}} (case-insensitive)
 *
 * Elements ("type"):
 *   paragraph  text, runs, style, align ("left", "center", "right",
 *              "justify"), bold, italic, underline, fontSize (points),
 *              color ("#RRGGBB"), spacingBefore / spacingAfter (for example
 *              240 and 60), listType ("bullet" or "numbered"), listLevel,
 *              bookmark
 *   table      rows: [[cell, ...], ...]; a cell is a string or an object
 *              with text, runs, type "mergeField" + name, align, bold,
 *              italic, underline, fontSize, color, background
 *   image      src (path, URL or data: URI), width / height in centimetres
 *              (default 5 x 3)
 *   pageBreak  no keys
 *
 * Runs ("type"): plain (text), seq (id, default "Item"), mergeField (name,
 * default "Field"), pageNumber, pagesCount -- each with bold, italic,
 * underline, fontSize and color -- and ref (bookmark, refType "text" |
 * "pageNum" | "paraNum", link), a cross-reference appended at the end of
 * its paragraph to a bookmark placed earlier.
 *
 * ECMAScript 5 only.
 */

// Counters are looked up by their own keys only, so that identifiers such
// as "constructor" or "__proto__" are counters like any other.
var seqCounters = Object.create(null);
var oNumBullet = null;
var oNumNumbered = null;

// Colours by their text, each read once: a document repeats a few colours
// over thousands of runs. Callers only read the channels.
var rgbOfText = Object.create(null);

function hexToRgb(hex) {
  if (!hex) return null;
  var h = String(hex);
  if (h in rgbOfText) return rgbOfText[h];
  var digits = h.charAt(0) === '#' ? h.substring(1) : h;
  var rgb = null;
  if (/^[0-9A-Fa-f]{6}$/.test(digits)) {
    rgb = {
      r: parseInt(digits.substring(0, 2), 16),
      g: parseInt(digits.substring(2, 4), 16),
      b: parseInt(digits.substring(4, 6), 16)
    };
  }
  rgbOfText[h] = rgb;
  return rgb;
}

function applyRunProps(run, r) {
  if (r.bold) run.SetBold(true);
  if (r.italic) run.SetItalic(true);
  if (r.underline) run.SetUnderline(true);
  if (r.fontSize) run.SetFontSize(r.fontSize * 2);
  if (r.color) {
    var rgb = hexToRgb(r.color);
    if (rgb) run.SetColor(rgb.r, rgb.g, rgb.b, false);
  }
}

function applyStyleDefs(doc, styles) {
  (styles || []).forEach(function (def) {
    var oStyle = doc.GetStyle(def.name);
    if (!oStyle) return;
    var oParaPr = oStyle.GetParaPr();
    if (def.align !== undefined) oParaPr.SetJc(def.align === 'justify' ? 'both' : def.align);
    if (def.spacingBefore !== undefined) oParaPr.SetSpacingBefore(def.spacingBefore);
    if (def.spacingAfter !== undefined) oParaPr.SetSpacingAfter(def.spacingAfter);
    if (def.indLeft !== undefined) oParaPr.SetIndLeft(def.indLeft);
    if (def.indRight !== undefined) oParaPr.SetIndRight(def.indRight);
    var oTextPr = oStyle.GetTextPr();
    if (def.bold !== undefined) oTextPr.SetBold(def.bold);
    if (def.italic !== undefined) oTextPr.SetItalic(def.italic);
    if (def.fontSize !== undefined) oTextPr.SetFontSize(def.fontSize * 2);
    if (def.fontName) oTextPr.SetFontFamily(def.fontName);
    if (def.color) {
      var rgb = hexToRgb(def.color);
      if (rgb) oTextPr.SetColor(rgb.r, rgb.g, rgb.b, false);
    }
  });
}

function getNextSeq(id) {
  var next = (Object.prototype.hasOwnProperty.call(seqCounters, id) ? seqCounters[id] : 0) + 1;
  seqCounters[id] = next;
  return next;
}

function getOrCreateNumbering(doc, listType) {
  if (listType === 'bullet') {
    if (!oNumBullet) oNumBullet = doc.CreateNumbering('bullet');
    return oNumBullet;
  }
  if (!oNumNumbered) oNumNumbered = doc.CreateNumbering('numbered');
  return oNumNumbered;
}

function makeParagraph(doc, item) {
  var oPara = Api.CreateParagraph();
  if (item.style) {
    var oStyle = doc.GetStyle(item.style);
    if (oStyle) oPara.SetStyle(oStyle);
  }
  if (item.align) oPara.SetJc(item.align === 'justify' ? 'both' : item.align);
  if (item.spacingBefore) oPara.SetSpacingBefore(item.spacingBefore);
  if (item.spacingAfter) oPara.SetSpacingAfter(item.spacingAfter);
  if (item.listType) {
    oPara.SetNumbering(getOrCreateNumbering(doc, item.listType).GetLevel(item.listLevel || 0));
  }

  var pendingRefs = [];
  var bookmark = item.bookmark || null;
  if (!(Array.isArray(item.runs) && item.runs.length > 0)) {
    // The shorthand: one plain run of the item's own text, bold, italic,
    // underline, fontSize and color, read straight from the item.
    applyRunProps(oPara.AddText(item.text || ''), item);
    return { para: oPara, bookmark: bookmark, pendingRefs: pendingRefs };
  }
  var runs = item.runs;
  // Plain loops in the builders: a closure or a record per paragraph or
  // cell adds up to garbage-collection work in documents of thousands.
  for (var i = 0; i < runs.length; i++) {
    var r = runs[i];
    var type = r.type;
    var oRun;
    if (type === 'seq') {
      oRun = Api.CreateRun();
      oRun.AddText(String(getNextSeq(r.id || 'Item')));
      applyRunProps(oRun, r);
      oPara.AddElement(oRun);
    } else if (type === 'mergeField') {
      oRun = Api.CreateRun();
      oRun.AddText(r.name || 'Field');
      applyRunProps(oRun, r);
      oPara.AddElement(oRun);
      // The field wraps a run that already stands in its paragraph.
      oRun.WrapInMailMergeField();
    } else if (type === 'pageNumber') {
      oRun = oPara.AddPageNumber();
      if (oRun) applyRunProps(oRun, r);
    } else if (type === 'pagesCount') {
      oRun = oPara.AddPagesCount();
      if (oRun) applyRunProps(oRun, r);
    } else if (type === 'ref') {
      // A cross-reference needs the paragraph in the document, so the
      // caller adds it after placing the paragraph.
      pendingRefs.push({
        bookmark: r.bookmark || '',
        refType: r.refType || 'text',
        link: r.link !== false
      });
    } else {
      applyRunProps(oPara.AddText(r.text || ''), r);
    }
  }
  return { para: oPara, bookmark: bookmark, pendingRefs: pendingRefs };
}

function normCell(value) {
  if (typeof value === 'string') return { text: value };
  if (value) return value;
  return { text: '' };
}

// A new table's cell holds one empty paragraph, which is filled as it is.
function fillCellParagraph(oPara, co) {
  if (co.align) oPara.SetJc(co.align === 'justify' ? 'both' : co.align);
  var runs;
  if (Array.isArray(co.runs) && co.runs.length > 0) {
    runs = co.runs;
  } else if (co.type === 'mergeField') {
    runs = [co];
  } else {
    // The shorthand: one plain run of the cell's own text and formatting.
    applyRunProps(oPara.AddText(co.text || ''), co);
    return;
  }
  for (var i = 0; i < runs.length; i++) {
    var r = runs[i];
    var type = r.type;
    var oRun;
    if (type === 'seq') {
      oRun = oPara.AddText(String(getNextSeq(r.id || 'Item')));
      applyRunProps(oRun, r);
    } else if (type === 'mergeField') {
      oRun = oPara.AddText(r.name || 'Field');
      applyRunProps(oRun, r);
      oRun.WrapInMailMergeField();
    } else {
      applyRunProps(oPara.AddText(r.text || ''), r);
    }
  }
}

function makeTable(item) {
  var rows = item.rows;
  var nRows = rows.length;
  var nCols = rows.reduce(function (widest, row) {
    return Math.max(widest, row.length);
  }, 0);
  var oTable = Api.CreateTable(nCols, nRows);
  rows.forEach(function (row, r) {
    var oRow = oTable.GetRow(r);
    row.forEach(function (value, c) {
      var oCell = oRow.GetCell(c);
      if (typeof value === 'string') {
        // A plain text cell, the commonest kind, needs no record of its own.
        oCell.GetContent().GetElement(0).AddText(value);
        return;
      }
      var co = normCell(value);
      var rgb = co.background ? hexToRgb(co.background) : null;
      if (rgb) oCell.SetBackgroundColor(rgb.r, rgb.g, rgb.b, false);
      fillCellParagraph(oCell.GetContent().GetElement(0), co);
    });
  });
  return oTable;
}

function makeImagePara(item) {
  var width = Math.round((item.width || 5) * 360000);
  var height = Math.round((item.height || 3) * 360000);
  var oImage = Api.CreateImage(item.src, width, height);
  var oRun = Api.CreateRun();
  oRun.AddDrawing(oImage);
  var oPara = Api.CreateParagraph();
  oPara.AddElement(oRun);
  return oPara;
}

function buildElement(doc, item) {
  if (item.type === 'paragraph') {
    var built = makeParagraph(doc, item);
    return { el: built.para, bookmark: built.bookmark, pendingRefs: built.pendingRefs };
  }
  if (item.type === 'table') return { el: makeTable(item), bookmark: null, pendingRefs: [] };
  if (item.type === 'image') return { el: makeImagePara(item), bookmark: null, pendingRefs: [] };
  if (item.type === 'pageBreak') {
    var oPara = Api.CreateParagraph();
    var oRun = Api.CreateRun();
    oRun.AddPageBreak();
    oPara.AddElement(oRun);
    return { el: oPara, bookmark: null, pendingRefs: [] };
  }
  return null;
}

// Over the paragraph's whole text, so that a "text" reference shows all of
// it; an empty paragraph gets the one-character form, and when the engine
// refuses the whole text the first character is tried instead.
function placeBookmark(para, name) {
  try {
    var length = para.GetText().length;
    try {
      Api.CreateRange(para, 0, length > 0 ? length : 1).AddBookmark(name);
    } catch (e) {
      Api.CreateRange(para, 0, 1).AddBookmark(name);
    }
  } catch (e) {
    // A bookmark that cannot be placed is left out.
  }
}

function insertContentAtIndex(doc, start, items) {
  var inserted = 0;
  (items || []).forEach(function (item) {
    var built = buildElement(doc, item);
    if (!built) return;
    var position = start + inserted;
    doc.AddElement(position, built.el);
    inserted++;
    if (built.bookmark) placeBookmark(doc.GetElement(position), built.bookmark);
    built.pendingRefs.forEach(function (ref) {
      if (!ref.bookmark) return;
      try {
        doc.GetElement(position).AddBookmarkCrossRef(ref.refType, ref.bookmark, ref.link, false);
      } catch (e) {
        // A reference to a bookmark that does not exist yet is left out.
      }
    });
  });
  return inserted;
}

function processTemplatePlaceholders(doc) {
  var metaKeys = ['template', 'styles', 'header', 'footer'];
  var contentMap = Object.create(null);
  Object.keys(__docJson).forEach(function (key) {
    if (metaKeys.indexOf(key) >= 0) return;
    var value = __docJson[key];
    if (Array.isArray(value)) contentMap[key.toLowerCase()] = value;
  });

  // From the last element to the first, so that what is inserted or
  // deleted at i never moves an element still to be examined.
  var count = doc.GetElementsCount();
  for (var i = count - 1; i >= 0; i--) {
    var oElement = doc.GetElement(i);
    if (!oElement) continue;
    var classType;
    try {
      classType = typeof oElement.GetClassType === 'function' ? oElement.GetClassType() : '';
    } catch (e) {
      continue;
    }
    if (classType !== 'paragraph') continue;
    var text;
    try {
      text = typeof oElement.GetText === 'function' ? oElement.GetText() : '';
    } catch (e) {
      continue;
    }
    if (!text) continue;
    var match = /^\{\{(\w+)\}\}$/.exec(String(text).trim());
    if (!match) continue;
    var name = match[1].toLowerCase();
    if (!Object.prototype.hasOwnProperty.call(contentMap, name)) continue;
    var inserted = insertContentAtIndex(doc, i, contentMap[name]);
    try {
      doc.GetElement(i + inserted).Delete();
    } catch (e) {
      // The placeholder stays when it cannot be removed.
    }
  }
}

function populateContent(doc, container, items) {
  (items || []).forEach(function (item) {
    var type = item.type;
    if (type === 'paragraph') {
      var built = makeParagraph(doc, item);
      container.Push(built.para);
      if (built.bookmark) placeBookmark(built.para, built.bookmark);
      built.pendingRefs.forEach(function (ref) {
        if (ref.bookmark) built.para.AddBookmarkCrossRef(ref.refType, ref.bookmark, ref.link, false);
      });
    } else if (type === 'table') {
      container.Push(makeTable(item));
    } else if (type === 'image') {
      container.Push(makeImagePara(item));
    } else if (type === 'pageBreak') {
      var oPara = Api.CreateParagraph();
      var oRun = Api.CreateRun();
      oRun.AddPageBreak();
      oPara.AddElement(oRun);
      container.Push(oPara);
    }
  });
}

// A header or footer part's content replaced by the items given.
function replacePartContent(doc, part, items) {
  if (!part) return;
  part.RemoveAllElements();
  populateContent(doc, part, items);
}

var oDoc = Api.GetDocument();
var oSection = oDoc.GetFinalSection();

// Styles first, so that everything built below uses the changed styles.
applyStyleDefs(oDoc, __docJson.styles);

var bFirstPageDiff = !!(__docJson.firstPageHeader || __docJson.firstPageFooter ||
  (__docJson.header && __docJson.header.firstPageDifferent) ||
  (__docJson.footer && __docJson.footer.firstPageDifferent));
// Never switched off: a template keeps its own setting.
if (bFirstPageDiff) oSection.SetTitlePage(true);

if (__docJson.header) {
  replacePartContent(oDoc, oSection.GetHeader(__docJson.header.headerType || 'default', true),
                     __docJson.header.content);
}
if (__docJson.firstPageHeader) {
  replacePartContent(oDoc, oSection.GetHeader('first', true), __docJson.firstPageHeader.content);
}
if (__docJson.footer) {
  replacePartContent(oDoc, oSection.GetFooter(__docJson.footer.footerType || 'default', true),
                     __docJson.footer.content);
}
if (__docJson.firstPageFooter) {
  replacePartContent(oDoc, oSection.GetFooter('first', true), __docJson.firstPageFooter.content);
}

if (__docJson.template) {
  processTemplatePlaceholders(oDoc);
} else {
  oDoc.RemoveAllElements();
  populateContent(oDoc, oDoc, __docJson.content);
}
