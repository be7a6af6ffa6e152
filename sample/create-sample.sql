/* Creates the sample database: customers, products, their orders and the
   items of each order. Rows are generated, so the script stays short.
   Run once on an empty SQLite database (scripts/run-sample.sh does). */

CREATE TABLE customers (
    id      INTEGER PRIMARY KEY,
    name    TEXT NOT NULL,
    city    TEXT,
    joined  DATE
)
GO

CREATE TABLE products (
    id      INTEGER PRIMARY KEY,
    name    TEXT NOT NULL,
    price   REAL NOT NULL
)
GO

CREATE TABLE orders (
    id          INTEGER PRIMARY KEY,
    customer_id INTEGER NOT NULL REFERENCES customers (id),
    ordered     DATE NOT NULL
)
GO

CREATE TABLE order_items (
    order_id    INTEGER NOT NULL REFERENCES orders (id),
    product_id  INTEGER NOT NULL REFERENCES products (id),
    quantity    INTEGER NOT NULL,
    PRIMARY KEY (order_id, product_id)
)
GO

/* 60 customers in eight cities. */
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
INSERT INTO customers (id, name, city, joined)
SELECT i,
       'Customer ' || i,
       CASE i % 8 WHEN 0 THEN 'London' WHEN 1 THEN 'Paris' WHEN 2 THEN 'Berlin'
                  WHEN 3 THEN 'Madrid' WHEN 4 THEN 'Rome' WHEN 5 THEN 'Vienna'
                  WHEN 6 THEN 'Lisbon' ELSE 'Dublin' END,
       date('2020-01-01', '+' || (i * 11) || ' days')
FROM n
GO

INSERT INTO products (id, name, price) VALUES
    (1, 'Pencil', 0.80), (2, 'Notebook', 3.50), (3, 'Ruler', 1.20),
    (4, 'Eraser', 0.60), (5, 'Stapler', 7.90), (6, 'Scissors', 5.40),
    (7, 'Glue', 2.10), (8, 'Marker', 1.70), (9, 'Folder', 2.30),
    (10, 'Calculator', 12.50)
GO

/* 200 orders spread over the customers. */
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO orders (id, customer_id, ordered)
SELECT i, (i * 7) % 60 + 1, date('2023-01-01', '+' || (i * 3 % 365) || ' days')
FROM n
GO

/* One to three items per order. */
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200),
     k(j) AS (SELECT 0 UNION ALL SELECT 1 UNION ALL SELECT 2)
INSERT INTO order_items (order_id, product_id, quantity)
SELECT i, (i + j * 3) % 10 + 1, (i * (j + 1)) % 5 + 1
FROM n, k
WHERE j < i % 3 + 1
GO
