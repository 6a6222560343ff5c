// A script body: loomrun runs it against a new document (or the one given
// with -i) and saves the result to -o. An .html output is saved as .docx
// first and converted by the suite's converter.
//
//   loomrun examples/hello.js -o out/hello.html
//   loomrun examples/hello.js -i letter.docx -o out/letter-with-greeting.docx
var oDocument = Api.GetDocument();

var oTitle = Api.CreateParagraph();
oTitle.SetStyle(oDocument.GetStyle("Heading 1"));
oTitle.AddText("Hello from loomrun");
oDocument.Push(oTitle);

var oParagraph = Api.CreateParagraph();
var oRun = Api.CreateRun();
oRun.AddText("This paragraph was added by a script body. ");
oParagraph.AddElement(oRun);
var oBold = Api.CreateRun();
oBold.AddText("Bold text");
oBold.SetBold(true);
oParagraph.AddElement(oBold);
oDocument.Push(oParagraph);

var oTable = Api.CreateTable(2, 2);
var cells = [["Name", "Value"], ["answer", "42"]];
for (var r = 0; r < 2; r++) {
  for (var c = 0; c < 2; c++) {
    var oContent = oTable.GetRow(r).GetCell(c).GetContent();
    oContent.RemoveAllElements();
    var oCellParagraph = Api.CreateParagraph();
    oCellParagraph.AddText(cells[r][c]);
    oContent.Push(oCellParagraph);
  }
}
oDocument.Push(oTable);
