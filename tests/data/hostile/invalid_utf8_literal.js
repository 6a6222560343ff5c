var p = Api.CreateParagraph(); p.AddText('kept ÿþ Ã( í € À¯ øˆ€€€ text');
Api.GetDocument().Push(p);
