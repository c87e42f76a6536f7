-- Sales fact table for break reports, cross-tabs and charts. Its rows are generated
-- by scripts/gen-sales-sql when the install home is made.

CREATE TABLE SALES (
  SALE_ID    NUMBER(6) NOT NULL,
  REGION     VARCHAR2(12),
  COUNTRY    VARCHAR2(16),
  CITY       VARCHAR2(16),
  PRODUCT    VARCHAR2(16),
  CATEGORY   VARCHAR2(12),
  ORDER_DATE DATE,
  QUARTER    VARCHAR2(7),
  QUANTITY   NUMBER,
  AMOUNT     NUMBER(10,2),
  CONSTRAINT PK_SALES PRIMARY KEY (SALE_ID)
);
